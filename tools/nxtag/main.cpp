// nxtag: writes a setup tag into a copy of the program, as the distribution
// server does: inside the certificate table of a signed Windows program (it
// stays signed), appended to any other file (setup/tag_writer.h).
//
//   nxtag PROGRAM OUT JSON
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/tag_writer.h"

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
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    image = setup::TagProgram(std::move(image), argv[3]);
  } catch (const setup::TagError& e) {
    std::fprintf(stderr, "nxtag: %s cannot be tagged: %s\n", argv[1], e.what());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << image;
  out.close();
  if (!out) {
    std::fprintf(stderr, "nxtag: cannot write %s\n", argv[2]);
    return 1;
  }
  ::chmod(argv[2], 0755);
  return 0;
}
