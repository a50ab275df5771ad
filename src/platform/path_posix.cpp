/*
 * The Linux rules: only '/' separates, and only a leading '/' makes a path absolute.
 */
#include "platform/path.h"

namespace platform {

wchar_t PathSeparator() { return L'/'; }

bool IsAbsolutePath(std::wstring_view path) { return !path.empty() && path[0] == L'/'; }

std::size_t LastSeparator(std::wstring_view path) { return path.rfind(L'/'); }

bool SlashAlwaysStartsAnOption() { return false; }

}  // namespace platform
