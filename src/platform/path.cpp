/*
 * Joins path parts with exactly one separator, adding it only when the folder does not already end
 * in one. For example, "a/" and "b" give "a/b", and the parts "", "a", "b" give "a/b".
 */
#include "platform/path.h"

namespace platform {

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
  if (folder.empty()) return std::wstring(name);
  return WithTrailingSeparator(std::wstring(folder)) + std::wstring(name);
}

std::wstring JoinPath(std::initializer_list<std::wstring_view> parts) {
  std::wstring path;
  for (std::wstring_view part : parts) path = JoinPath(path, part);
  return path;
}

// An empty path is returned as it is, so joining onto "" adds no leading separator.
std::wstring WithTrailingSeparator(std::wstring path) {
  if (!path.empty() && LastSeparator(path) != path.size() - 1) path += PathSeparator();
  return path;
}

}  // namespace platform
