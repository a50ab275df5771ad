// What the wizard shows, one line per change, in the file that the test
// hook NEBRIX_UI_TRACE names (for tests that drive the window from outside);
// nothing when it is unset, or in a build without test hooks. Lines:
// "<milliseconds since the first line> <what> <text>".
#pragma once

#include <string>

namespace ui {

void Trace(const std::string& what, const std::wstring& text = L"");

}  // namespace ui
