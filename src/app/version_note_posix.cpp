// The program's four-part file version, 3.0.5.2299, as an ELF note that
// GetFileVersion reads (the stand-in for a version resource).
#include <cstdint>

namespace {

struct VersionNote {
  std::uint32_t nameSize = 7;
  std::uint32_t descriptionSize = 8;
  std::uint32_t type = 1;
  char name[8] = "Nebrix";
  std::uint16_t parts[4] = {3, 0, 5, 2299};
};

[[gnu::section(".note.nebrix.version"), gnu::used, gnu::aligned(4)]] const VersionNote kVersionNote{};

}  // namespace
