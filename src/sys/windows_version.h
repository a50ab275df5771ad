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

// Windows 7 with service pack 1 (6.1 SP1), or Windows 8.1 (6.3) or later:
// the systems that verify SHA-256 code signatures and speak TLS 1.2 through
// WinHTTP. Windows 8 (6.2), whose WinHTTP never got TLS 1.2, is refused.
bool IsSupportedSystem();

}  // namespace sys
