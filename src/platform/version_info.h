// The four-part file version of an executable: on Linux an ELF note named
// "Nebrix" (type 1, four 16-bit parts) stands in for a version resource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileVersion {
  std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
};

// The version note of an ELF file; nothing when the file is not a
// little-endian ELF file, is damaged or carries no such note. Reads only
// the headers and the note sections.
std::optional<FileVersion> GetFileVersion(const std::string& path);

}  // namespace platform
