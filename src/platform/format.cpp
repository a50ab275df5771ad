/*
 * Runs a wide printf-style format through boost::wformat under the classic locale, feeding it each
 * captured argument in turn. A malformed format or a wrong argument count yields nothing.
 */
#include "platform/format.h"

#include <boost/format.hpp>
#include <locale>

#include "platform/text.h"

namespace platform {

FormatArg::FormatArg(std::string_view s) : value_(FromUtf8(s)) {}

std::optional<std::wstring> TryFormat(std::wstring_view format, std::span<const FormatArg> args) {
  try {
    boost::wformat f(std::wstring(format), std::locale::classic());
    for (const FormatArg& arg : args) {
      std::visit([&f](const auto& v) { f % v; }, arg.value());
    }
    return f.str();
  } catch (const boost::io::format_error&) {
    return std::nullopt;
  }
}

}  // namespace platform
