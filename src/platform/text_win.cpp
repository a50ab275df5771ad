#include <windows.h>

#include "platform/text.h"

namespace platform {

// The invariant locale's rules, whatever the user's locale.
wchar_t ToLower(wchar_t c) {
  wchar_t lower = c;
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &c, 1, &lower, 1, nullptr, nullptr, 0) != 1) return c;
  return lower;
}

}  // namespace platform
