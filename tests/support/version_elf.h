// A minimal ELF file that carries the "Nebrix" version note, as the earlier
// clients' executables do (a stand-in for them in tests and the demo).
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// The file's bytes; without a note when every part is 0.
std::string ElfWithVersion(std::uint16_t major, std::uint16_t minor = 0, std::uint16_t build = 0,
                           std::uint16_t revision = 0);

}  // namespace testing_support
