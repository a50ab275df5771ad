// How the executables of the browsers that may start this program end, as
// the system installs them.
#pragma once

#include <span>

namespace app {

// Linux: "/chrome", "/firefox", ...; Windows: "\chrome.exe", "\firefox.exe",
// "\opera.exe", "\iexplore.exe", "\NebrixBrowser\Application\browser.exe",
// in the order they are tested.
std::span<const wchar_t* const> BrowserExecutableEndings();

}  // namespace app
