/*
 * Matches the whole tag with Boost.Regex and returns the captured address, or an empty string.
 */
#include <boost/regex.hpp>

#include "ui/link_tag.h"

namespace ui {

std::wstring LinkAddressOf(const std::wstring& tag) {
  static const boost::wregex kTag(L"<a href=\"(.*)\">");
  boost::wsmatch match;
  return boost::regex_match(tag, match, kTag) ? match[1].str() : std::wstring();
}

}  // namespace ui
