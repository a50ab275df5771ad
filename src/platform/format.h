// Type-safe printf-style formatting of the program's wide format texts.
//
// The format texts are taken verbatim ("%s" a wide string, "%S" a narrow
// one, "%d", "%x", widths and zero padding); both string conversions accept
// wide and narrow (UTF-8) arguments alike, so a caller cannot pass the wrong
// width of string. Never hand these formats to swprintf: on glibc "%s" there
// means a narrow string.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace platform {

// One argument of a format, captured by value. Integers keep their width so
// that "%x" of a negative 32-bit number prints eight digits, as printf does.
class FormatArg {
 public:
  using Value = std::variant<std::wstring, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double>;

  FormatArg(std::wstring_view s) : value_(std::wstring(s)) {}
  FormatArg(const std::wstring& s) : value_(s) {}
  FormatArg(const wchar_t* s) : value_(std::wstring(s ? s : L"(null)")) {}
  FormatArg(std::string_view s);
  FormatArg(const std::string& s) : FormatArg(std::string_view(s)) {}
  FormatArg(const char* s) : FormatArg(std::string_view(s ? s : "(null)")) {}
  FormatArg(double d) : value_(d) {}
  template <class T>
    requires std::is_integral_v<T>
  FormatArg(T v) : value_(Widen(v)) {}

  const Value& value() const { return value_; }

 private:
  template <class T>
  static Value Widen(T v) {
    if constexpr (std::is_same_v<T, bool>) {
      return static_cast<std::int32_t>(v);
    } else if constexpr (sizeof(T) <= 4) {
      if constexpr (std::is_signed_v<T>) return static_cast<std::int32_t>(v);
      else return static_cast<std::uint32_t>(v);
    } else {
      if constexpr (std::is_signed_v<T>) return static_cast<std::int64_t>(v);
      else return static_cast<std::uint64_t>(v);
    }
  }

  Value value_;
};

// Formats with the classic "C" conventions (no digit grouping, whatever the
// process locale). Returns nothing when the format text is malformed or does
// not match the number of arguments.
std::optional<std::wstring> TryFormat(std::wstring_view format, std::span<const FormatArg> args);

// As TryFormat, but a bad format yields the format text itself, so a line is
// never lost because of a slip in its format.
template <class... Args>
std::wstring Format(std::wstring_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  auto text = TryFormat(format, std::span<const FormatArg>(list, sizeof...(Args)));
  return text ? std::move(*text) : std::wstring(format);
}

}  // namespace platform
