// What the wizard shows, one line per change, in the file that the
// environment variable NEBRIX_UI_TRACE names (for tests that drive the
// window from outside, and for diagnosing a user's report); nothing when the
// variable is unset. Lines: "<milliseconds since the first line> <what> <text>".
#pragma once

#include <string>

namespace ui {

void Trace(const std::string& what, const std::wstring& text = L"");

}  // namespace ui
