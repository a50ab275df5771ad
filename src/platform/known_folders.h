// The user's and the machine's known folders: on Windows the shell's own
// (SHGetKnownFolderPath), on Linux their places among the XDG base
// directories.
#pragma once

#include <string>

namespace platform {

enum class KnownFolder {
  LocalAppData,    // Linux: $XDG_DATA_HOME, else ~/.local/share
  RoamingAppData,  // Linux: $XDG_CONFIG_HOME, else ~/.config
  ProgramData,     // Linux: <sysroot>/var/lib for root, else LocalAppData
  Profile,         // Linux: $HOME
};

// The folder's path without a trailing separator, or empty when it cannot
// be determined (Linux: no usable variable; relative XDG values are
// ignored, as the XDG rules require). Nothing is created.
std::wstring GetKnownFolderPath(KnownFolder folder);

// The folder named by the test hook NEBRIX_SYSROOT (tests and emulation on
// Linux, in builds with test hooks), without
// a trailing slash; empty means the real root (always, on Windows).
std::wstring GetSysroot();

// Creates the folder and its missing parents with the given mode for the
// folders it creates; true when the folder exists afterwards.
bool CreateDirectories(const std::wstring& path, unsigned mode = 0700);

}  // namespace platform
