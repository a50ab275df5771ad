// Remembers the browser that started setup, so that the activation page can
// later be opened in it.
#pragma once

#include <string>
#include <string_view>

namespace app {

// Whether the executable path is one of the known browsers (the ending of
// the path, compared case-insensitively, first match wins).
bool IsKnownBrowserPath(std::wstring_view path);

// The executable of the parent process; empty when it cannot be read.
std::wstring ParentProcessPath();

// Stores the parent's path as "ParentBrowserPath" in the user's product key
// when the parent is a known browser; otherwise leaves the value alone.
void RememberParentBrowser();

}  // namespace app
