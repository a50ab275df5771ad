/*
 * Reads the platform's system version and compares it with the supported systems. Only
 * GetWindowsVersion keeps its first reading for the process; the other functions read the version
 * again on every call.
 */
#include "sys/windows_version.h"

#include <tuple>

#include "platform/system_info.h"

namespace sys {

WindowsVersion QueryWindowsVersion() {
  const platform::SystemVersion version = platform::GetSystemVersion();
  return WindowsVersion{version.major, version.minor, version.servicePack};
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
  // Example: 6.2.0 fails the first test and is at least 6.2, so it is refused. 6.1.1 passes
  // through the second test, and 6.1.0 fails both.
  return IsWindowsVersionOrGreater(6, 3, 0) || (!IsWindowsVersionOrGreater(6, 2, 0) && IsWindowsVersionOrGreater(6, 1, 1));
}

}  // namespace sys
