#include "app/parent_browser.h"

#include <string>

#include "platform/process.h"
#include "platform/text.h"
#include "sys/registry.h"

namespace app {
namespace {

// The browsers' executables as Linux packages install them.
constexpr const wchar_t* kBrowserEndings[] = {
    L"/chrome", L"/chromium", L"/firefox", L"/firefox-esr", L"/opera", L"/NebrixBrowser/Application/browser",
};

constexpr std::size_t kMaximumPath = 260;

}  // namespace

bool IsKnownBrowserPath(std::wstring_view path) {
  for (const wchar_t* ending : kBrowserEndings) {
    if (platform::EndsWithNoCase(path, ending)) return true;
  }
  return false;
}

std::wstring ParentProcessPath() { return platform::ProcessImagePath(platform::ParentProcessId()); }

void RememberParentBrowser() {
  const std::wstring path = ParentProcessPath();
  if (path.empty() || path.size() > kMaximumPath || !IsKnownBrowserPath(path)) return;
  sys::SetProductString(L"ParentBrowserPath", path);
}

}  // namespace app
