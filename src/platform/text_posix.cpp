/*
 * Linux side of the text helpers: lower-casing uses a locale object built once, and since system
 * text is UTF-8 the code-page conversions forward to the UTF-8 ones.
 */
#include <locale.h>
#include <wctype.h>

#include "platform/text.h"

namespace platform {
namespace {

// The Unicode rules of C.UTF-8, whatever the process locale.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Falls back to the C locale when C.UTF-8 is not installed.
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

}  // namespace

wchar_t ToLower(wchar_t c) { return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), Utf8Locale())); }

std::string ToSystemCodePage(std::wstring_view text) { return ToUtf8(text); }

std::wstring FromSystemCodePage(std::string_view text) { return FromUtf8(text); }

}  // namespace platform
