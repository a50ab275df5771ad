/*
 * The Windows rules: both slashes separate, and a path is absolute with a colon then a slash at
 * index 1 and 2, as in "C:/x", or with two leading slashes, as in "\\server\x".
 */
#include "platform/path.h"

namespace platform {

wchar_t PathSeparator() { return L'\\'; }

bool IsAbsolutePath(std::wstring_view path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool share = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
  return drive || share;
}

std::size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"\\/"); }

bool SlashAlwaysStartsAnOption() { return true; }

}  // namespace platform
