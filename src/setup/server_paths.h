// Where the engine's files lie on the distribution servers, which installer
// build fits the machine, and how a request identifies itself.
#pragma once

#include <string>

namespace setup {

// "NebrixDisk30Setup_x64" on a 64-bit system, else "NebrixDisk30Setup_x86".
std::wstring InstallerBaseName();

// True when "UpdateType" in the user's permanent key is 12062012.
bool UsesTestUpdateFolder();

// "share/dist/[test_update/]NebrixDiskSetup.config" and
// "share/dist/[test_update/]<base name>.exe?root".
std::wstring ConfigurationServerPath();
std::wstring InstallerServerPath();

// "User-Agent: Nebrix.Disk {"os":"windows","vsn":"999.999.999.999"[,"dstr":"..."],"id":"..."}"
// with the values JSON-escaped (one header line whatever they hold).
std::wstring BuildUserAgent(const std::wstring& installationId);

}  // namespace setup
