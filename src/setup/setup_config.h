// What the engine learns before it downloads the installer: the installer
// build, the server paths, the User-Agent, test mode, and the setup
// configuration file (its integrity line and key-value format).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace setup {

using SetupConfiguration = std::map<std::string, std::string>;

// "NebrixDisk30Setup_x64" on a 64-bit system, else "NebrixDisk30Setup_x86".
std::wstring InstallerBaseName();

// True when "UpdateType" in the user's permanent key is 12062012.
bool UsesTestUpdateFolder();

// "share/dist/[test_update/]NebrixDiskSetup.config" and
// "share/dist/[test_update/]<base name>.exe?root".
std::wstring ConfigurationServerPath();
std::wstring InstallerServerPath();

// "User-Agent: Nebrix.Disk {"os":"windows","vsn":"999.999.999.999"[,"dstr":"..."],"id":"..."}"
std::wstring BuildUserAgent(const std::wstring& installationId);

// On when "NebrixDisk.test_mode" exists in the home folder; decided once.
bool IsTestMode();

// The integrity check: the "Hash=" line must carry the lower-case MD5 of the
// other lines (each ended by LF, carriage returns dropped, a final line
// break adding no empty line).
bool CheckConfigurationIntegrity(const std::string& path);

// Parses key=value lines; nothing when the file cannot be read.
std::optional<SetupConfiguration> ParseConfigurationFile(const std::string& path);

// A decimal integer value of the configuration; nothing when the key is
// absent or its value is not a number.
std::optional<std::int64_t> ReadIntegerKey(const SetupConfiguration& config, const std::string& key);

// A 32-bit number from the system's secure generator (the time in seconds
// when that fails).
std::uint32_t SecureRandom();

// The partner offer from a loaded configuration: configured and browser,
// plus the browser manager for "BrowserManagerRatio" percent of draws.
std::int32_t DecidePartnerOffer(const SetupConfiguration& config, std::int32_t mode,
                                const std::function<std::uint32_t()>& random = SecureRandom);

}  // namespace setup
