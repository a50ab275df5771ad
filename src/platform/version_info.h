// The four-part file version of an executable: on Windows its version
// resource (GetFileVersionInfoW); on Linux an ELF note named "Nebrix"
// (type 1, four 16-bit parts) stands in for one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileVersion {
  std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
};

// The file's version; nothing when the file carries none or is damaged
// (Linux: not a little-endian ELF file, or no such note; only the headers
// and the note sections are read).
std::optional<FileVersion> GetFileVersion(const std::string& path);

}  // namespace platform
