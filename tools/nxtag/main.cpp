// nxtag: writes a setup tag into a copy of the program, as the distribution
// server does: the program's bytes, then the start marker, the JSON text and
// the end marker.
//
//   nxtag PROGRAM OUT JSON
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/setup_tag.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nxtag PROGRAM OUT JSON\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nxtag: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << image << setup::MakeSetupTagBlock(argv[3]);
  out.close();
  if (!out) {
    std::fprintf(stderr, "nxtag: cannot write %s\n", argv[2]);
    return 1;
  }
  ::chmod(argv[2], 0755);
  return 0;
}
