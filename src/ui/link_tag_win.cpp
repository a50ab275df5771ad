#include <regex>

#include "ui/link_tag.h"

namespace ui {

// Boost.Regex has no build for Windows here: the standard library's, with
// the same pattern.
std::wstring LinkAddressOf(const std::wstring& tag) {
  static const std::wregex kTag(L"<a href=\"(.*)\">");
  std::wsmatch match;
  return std::regex_match(tag, match, kTag) ? match[1].str() : std::wstring();
}

}  // namespace ui
