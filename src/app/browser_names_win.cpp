/*
 * Returns a span over a static array, so it stays valid for the whole program and keeps the order
 * in which the endings are tested.
 */
#include "app/browser_names.h"

namespace app {

std::span<const wchar_t* const> BrowserExecutableEndings() {
  static constexpr const wchar_t* kEndings[] = {
      L"\\chrome.exe", L"\\firefox.exe", L"\\opera.exe", L"\\iexplore.exe", L"\\NebrixBrowser\\Application\\browser.exe",
  };
  return kEndings;
}

}  // namespace app
