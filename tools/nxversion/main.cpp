// nxversion: the version note of an executable.
//
//   nxversion FILE                 prints FILE's four-part version (exit 1: none)
//   nxversion FILE A.B.C.D         writes FILE: a minimal ELF file with that
//                                  version, a stand-in for an earlier
//                                  client's executable (tests and the demo)
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/version_info.h"
#include "support/version_elf.h"

int main(int argc, char** argv) {
  if (argc == 2) {
    const auto v = platform::GetFileVersion(argv[1]);
    if (!v) {
      std::fprintf(stderr, "nxversion: %s carries no version\n", argv[1]);
      return 1;
    }
    std::printf("%u.%u.%u.%u\n", v->major, v->minor, v->build, v->revision);
    return 0;
  }
  unsigned parts[4] = {};
  if (argc != 3 || std::sscanf(argv[2], "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) {
    std::fprintf(stderr, "usage: nxversion FILE [A.B.C.D]\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << testing_support::ElfWithVersion(static_cast<std::uint16_t>(parts[0]), static_cast<std::uint16_t>(parts[1]),
                                         static_cast<std::uint16_t>(parts[2]), static_cast<std::uint16_t>(parts[3]));
  return out ? 0 : 1;
}
