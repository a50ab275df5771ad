/*
 * Builds an in-memory 64-bit, little-endian, x86-64 ELF image: the file header, an optional note,
 * then a table of two section headers. The first section header stays empty, and the second
 * describes the note.
 */
#include "support/version_elf.h"

#include <elf.h>

#include <cstring>

namespace testing_support {

std::string ElfWithVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision) {
  std::string note;
  if (major != 0 || minor != 0 || build != 0 || revision != 0) {
    // namesz 7 counts "Nebrix" and its null, padded to 8 bytes; descsz 8 covers the four 16-bit
    // parts; type 1. The parts are copied in host byte order.
    const Elf64_Nhdr header{7, 8, 1};
    note.append(reinterpret_cast<const char*>(&header), sizeof header);
    note.append("Nebrix\0\0", 8);
    const std::uint16_t parts[4] = {major, minor, build, revision};
    note.append(reinterpret_cast<const char*>(parts), sizeof parts);
  }
  Elf64_Ehdr elf{};
  std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
  elf.e_ident[EI_CLASS] = ELFCLASS64;
  elf.e_ident[EI_DATA] = ELFDATA2LSB;
  elf.e_ident[EI_VERSION] = EV_CURRENT;
  elf.e_type = ET_EXEC;
  elf.e_machine = EM_X86_64;
  elf.e_version = EV_CURRENT;
  elf.e_ehsize = sizeof(Elf64_Ehdr);
  elf.e_shentsize = sizeof(Elf64_Shdr);
  elf.e_shnum = 2;
  // The section table follows the note: at 64 + 28 = 92 with a note (12-byte header, 8 name, 8
  // parts), or at 64 without one, when the note section's size is 0.
  elf.e_shoff = sizeof(Elf64_Ehdr) + note.size();
  Elf64_Shdr sections[2] = {};
  sections[1].sh_type = SHT_NOTE;
  sections[1].sh_offset = sizeof(Elf64_Ehdr);
  sections[1].sh_size = note.size();
  std::string image(reinterpret_cast<const char*>(&elf), sizeof elf);
  image += note;
  image.append(reinterpret_cast<const char*>(sections), sizeof sections);
  return image;
}

}  // namespace testing_support
