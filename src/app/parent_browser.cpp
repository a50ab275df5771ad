/*
 * Records the parent process's path as the product's parent browser, but only when its name ends
 * like a known browser and it fits within 260 characters.
 */
#include "app/parent_browser.h"

#include <string>

#include "app/browser_names.h"
#include "platform/process.h"
#include "platform/text.h"
#include "sys/registry.h"

namespace app {
namespace {

constexpr std::size_t kMaximumPath = 260;

}  // namespace

bool IsKnownBrowserPath(std::wstring_view path) {
  for (const wchar_t* ending : BrowserExecutableEndings()) {
    if (platform::EndsWithNoCase(path, ending)) return true;
  }
  return false;
}

std::wstring ParentProcessPath() { return platform::ProcessImagePath(platform::ParentProcessId()); }

void RememberParentBrowser() {
  const std::wstring path = ParentProcessPath();
  // Leaves any value stored by an earlier run untouched when the parent cannot be read or is not a
  // browser.
  if (path.empty() || path.size() > kMaximumPath || !IsKnownBrowserPath(path)) return;
  sys::SetProductString(L"ParentBrowserPath", path);
}

}  // namespace app
