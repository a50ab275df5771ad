// Facts about the machine and the login session.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The processor architecture of the system ("x86_64", "aarch64", ...);
// empty on failure.
std::string MachineArchitecture();

// Whether this process is 32-bit on a 64-bit system.
bool IsWow64Process();

// The computer's name as UTF-8; empty on failure.
std::string HostName();

// The login session of this process as a name part (letters and digits
// only): the terminal session on Windows; XDG_SESSION_ID (else the audit
// session) on Linux. Empty when it cannot be determined.
std::wstring LoginSessionName();

// The locale of the user's interface: on Linux the first of LC_ALL,
// LC_MESSAGES and LANG that is set ("ru_RU.UTF-8"); on Windows the user's
// interface language ("ru-RU"). Empty when unknown.
std::string UserInterfaceLocale();

// The system's version. Linux: the values of the registry stand-in
// (HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion":
// CurrentMajorVersionNumber, CurrentMinorVersionNumber, the number at the end
// of CSDVersion), so that tests and emulation can set any version; 10.0
// without them. Windows: what the system reports (RtlGetVersion).
struct SystemVersion {
  std::uint32_t major = 0, minor = 0, servicePack = 0;
};
SystemVersion GetSystemVersion();

}  // namespace platform
