// The system version the program compares against its supported systems
// (platform::GetSystemVersion: on Linux from the registry store, so that
// tests and emulation can set any version).
#pragma once

#include <cstdint>
#include <utility>

namespace sys {

struct WindowsVersion {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t servicePack = 0;
};

// Read afresh.
WindowsVersion QueryWindowsVersion();

// The major and minor version, read on the first call and kept for the
// rest of the process.
std::pair<std::uint32_t, std::uint32_t> GetWindowsVersion();

// Whether the system is at least major.minor with at least the service
// pack, comparing the three numbers in that order.
bool IsWindowsVersionOrGreater(std::uint32_t major, std::uint32_t minor, std::uint32_t servicePack);

// Vista (6.0) or later, or XP (5.1) with service pack 3; 5.2 is refused.
bool IsSupportedSystem();

}  // namespace sys
