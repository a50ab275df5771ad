#include "app/browser_names.h"

namespace app {

std::span<const wchar_t* const> BrowserExecutableEndings() {
  // As Linux packages install them.
  static constexpr const wchar_t* kEndings[] = {
      L"/chrome", L"/chromium", L"/firefox", L"/firefox-esr", L"/opera", L"/NebrixBrowser/Application/browser",
  };
  return kEndings;
}

}  // namespace app
