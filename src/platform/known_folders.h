// Where the Windows known folders live on Linux (XDG base directories).
#pragma once

#include <string>

namespace platform {

enum class KnownFolder {
  LocalAppData,    // $XDG_DATA_HOME, else ~/.local/share
  RoamingAppData,  // $XDG_CONFIG_HOME, else ~/.config
  ProgramData,     // <sysroot>/var/lib for root, else LocalAppData
  Profile,         // $HOME
};

// The folder's path without a trailing slash, or empty when it cannot be
// determined (no usable variable). Relative XDG values are ignored, as the
// XDG rules require. Nothing is created.
std::wstring GetKnownFolderPath(KnownFolder folder);

// The folder named by NEBRIX_SYSROOT (tests and emulation), without a
// trailing slash; empty means the real root.
std::wstring GetSysroot();

// Creates the folder and its missing parents with the given mode for the
// folders it creates; true when the folder exists afterwards.
bool CreateDirectories(const std::wstring& path, unsigned mode = 0700);

}  // namespace platform
