#include "sys/windows_version.h"

#include <cwctype>
#include <string>
#include <tuple>

#include "sys/registry.h"

namespace sys {
namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::uint32_t TrailingNumber(const std::wstring& text) {
  std::size_t end = text.size();
  while (end > 0 && std::iswspace(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && std::iswdigit(text[start - 1])) --start;
  if (start == end || end - start > 4) return 0;
  return static_cast<std::uint32_t>(std::stoul(text.substr(start, end - start)));
}

}  // namespace

WindowsVersion QueryWindowsVersion() {
  WindowsVersion version;
  std::uint32_t major = 0;
  if (!GetDwordValue(kCurrentVersionKey, L"CurrentMajorVersionNumber", major, HKLM)) return version;
  std::uint32_t minor = 0;
  if (!GetDwordValue(kCurrentVersionKey, L"CurrentMinorVersionNumber", minor, HKLM)) minor = 0;
  std::wstring servicePack;
  GetStringValue(kCurrentVersionKey, L"CSDVersion", servicePack, HKLM);
  return WindowsVersion{major, minor, TrailingNumber(servicePack)};
}

std::pair<std::uint32_t, std::uint32_t> GetWindowsVersion() {
  static const WindowsVersion version = QueryWindowsVersion();
  return {version.major, version.minor};
}

bool IsWindowsVersionOrGreater(std::uint32_t major, std::uint32_t minor, std::uint32_t servicePack) {
  const WindowsVersion v = QueryWindowsVersion();
  return std::tie(v.major, v.minor, v.servicePack) >= std::tie(major, minor, servicePack);
}

bool IsSupportedSystem() {
  return IsWindowsVersionOrGreater(6, 0, 0) || (!IsWindowsVersionOrGreater(5, 2, 0) && IsWindowsVersionOrGreater(5, 1, 3));
}

}  // namespace sys
