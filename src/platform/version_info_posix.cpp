/*
 * Finds the version note of a Linux executable reading only headers and note sections: the
 * identification bytes pick the 32- or 64-bit little-endian layout, the matching header locates
 * the section table, and each note section lying inside the file is scanned entry by entry, the
 * first match winning. Offsets and sizes taken from the file are checked against its size before
 * use.
 */
#include "platform/version_info.h"

#include <elf.h>

#include <cstring>
#include <string_view>

#include "platform/file.h"

namespace platform {
namespace {

// Note sections are small; a larger one is damage.
constexpr std::uint64_t kMaximumNoteSection = 1 << 20;

template <class T>
bool ReadStruct(const File& file, std::uint64_t offset, T& out) {
  std::string bytes;
  if (!file.ReadAt(offset, sizeof(T), bytes)) return false;
  std::memcpy(&out, bytes.data(), sizeof(T));
  return true;
}

std::optional<FileVersion> FindInNotes(std::string_view notes) {
  std::size_t pos = 0;
  // pos never passes the end, since each advance was checked before it was made, so this
  // subtraction cannot wrap.
  while (notes.size() - pos >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr n;  // the same layout as Elf32_Nhdr
    std::memcpy(&n, notes.data() + pos, sizeof n);
    pos += sizeof n;
    // Name and descriptor are padded to four bytes: a name size of 7 takes 8.
    const std::uint64_t nameSize = (static_cast<std::uint64_t>(n.n_namesz) + 3) & ~3ull;
    const std::uint64_t descSize = (static_cast<std::uint64_t>(n.n_descsz) + 3) & ~3ull;
    // Comparing against the bytes left keeps huge sizes from overflowing; a damaged entry ends the
    // scan.
    if (nameSize > notes.size() - pos || descSize > notes.size() - pos - nameSize) break;
    const std::string_view name(notes.data() + pos, n.n_namesz);
    // The name is matched with its terminating zero; the descriptor must hold exactly four 16-bit
    // parts.
    if (n.n_type == 1 && name == std::string_view("Nebrix\0", 7) && n.n_descsz == 8) {
      std::uint16_t parts[4];
      std::memcpy(parts, notes.data() + pos + nameSize, sizeof parts);
      return FileVersion{parts[0], parts[1], parts[2], parts[3]};
    }
    pos += nameSize + descSize;
  }
  return std::nullopt;
}

template <class Header, class Section>
std::optional<FileVersion> FindVersionNote(const File& file, std::uint64_t fileSize) {
  Header h;
  if (!ReadStruct(file, 0, h)) return std::nullopt;
  // The whole section table must fit in the file; the product is taken in 64 bits.
  if (h.e_shentsize != sizeof(Section) || h.e_shoff == 0 || h.e_shoff > fileSize ||
      static_cast<std::uint64_t>(h.e_shnum) * sizeof(Section) > fileSize - h.e_shoff) {
    return std::nullopt;
  }
  for (unsigned i = 0; i < h.e_shnum; ++i) {
    Section s;
    if (!ReadStruct(file, h.e_shoff + i * sizeof(Section), s)) return std::nullopt;
    if (s.sh_type != SHT_NOTE || s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset ||
        s.sh_size > kMaximumNoteSection) {
      continue;
    }
    std::string notes;
    // An unreadable section is skipped rather than ending the search.
    if (!file.ReadAt(s.sh_offset, static_cast<std::size_t>(s.sh_size), notes)) continue;
    if (auto version = FindInNotes(notes)) return version;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileVersion> GetFileVersion(const std::string& path) {
  // Never waits on a FIFO or device at the name: regular files only.
  const File file = OpenFile(path, kOpenRead | kOpenRegularOnly);
  if (!file.valid()) return std::nullopt;
  const auto info = file.Info();
  std::string ident;
  if (!info || !info->regular || !file.ReadAt(0, EI_NIDENT, ident)) return std::nullopt;
  if (std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return std::nullopt;
  if (ident[EI_CLASS] == ELFCLASS64) return FindVersionNote<Elf64_Ehdr, Elf64_Shdr>(file, info->size);
  if (ident[EI_CLASS] == ELFCLASS32) return FindVersionNote<Elf32_Ehdr, Elf32_Shdr>(file, info->size);
  return std::nullopt;
}

}  // namespace platform
