// Paths as the system writes them: '/' between the parts on Linux, '\' on
// Windows (which also takes '/').
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// '/' on Linux, '\' on Windows.
wchar_t PathSeparator();

// `folder` and `name` with one separator between them; more parts likewise.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
std::wstring JoinPath(std::initializer_list<std::wstring_view> parts);

// The path with a separator at its end (an empty path stays empty).
std::wstring WithTrailingSeparator(std::wstring path);

// Whether the path is absolute: "/x" on Linux; "C:\x" or "\\server\x" on
// Windows.
bool IsAbsolutePath(std::wstring_view path);

// The position of the last separator ('/' or, on Windows, '\'); npos when
// there is none.
std::size_t LastSeparator(std::wstring_view path);

// Whether every argument that begins with '/' starts an option. On Windows
// it does (a path never begins so); on Linux an absolute path does, so only
// a registered option name makes it one.
bool SlashAlwaysStartsAnOption();

}  // namespace platform
