/*
 * Windows side of the text helpers: lower-casing goes through LCMapStringEx with the invariant
 * locale, and code-page conversions use the ANSI code page in two calls, one to measure and one to
 * convert.
 */
#include <windows.h>

#include "platform/text.h"

namespace platform {

// The invariant locale's rules, whatever the user's locale.
wchar_t ToLower(wchar_t c) {
  wchar_t lower = c;
  // Anything but exactly one output unit, including a failed call, leaves the character as it was.
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &c, 1, &lower, 1, nullptr, nullptr, 0) != 1) return c;
  return lower;
}

std::string ToSystemCodePage(std::wstring_view text) {
  if (text.empty()) return {};
  // Without a buffer the call returns the byte count needed; zero or less means failure and yields
  // an empty string.
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

std::wstring FromSystemCodePage(std::string_view text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace platform
