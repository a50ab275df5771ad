// The setup configuration file the engine downloads: key=value lines with an
// integrity line "Hash=<MD5 of the other lines>".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace setup {

using SetupConfiguration = std::map<std::string, std::string>;

// The largest configuration file that is read; a configuration is a few
// lines, so anything near this size is not one.
inline constexpr std::size_t kMaximumConfigurationSize = 256 * 1024;

// The integrity check: the "Hash=" line must carry the lower-case MD5 of the
// other lines (each ended by LF, carriage returns dropped, a final line
// break adding no empty line). False for a file that is missing, not a
// regular file or larger than kMaximumConfigurationSize.
bool CheckConfigurationIntegrity(const std::string& path);

// Parses key=value lines; nothing when the file cannot be read (as above).
std::optional<SetupConfiguration> ParseConfigurationFile(const std::string& path);

// A decimal integer value of the configuration; nothing when the key is
// absent or its value is not a number.
std::optional<std::int64_t> ReadIntegerKey(const SetupConfiguration& config, const std::string& key);

}  // namespace setup
