#include "sys/environment_probes.h"

#include <elf.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/format.h"
#include "platform/module_path.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "sys/product.h"
#include "sys/registry.h"

namespace sys {
namespace {

std::wstring WithSlash(std::wstring path) {
  if (!path.empty() && path.back() != L'/') path += L'/';
  return path;
}

template <class Header, class Section, class Note>
std::optional<FileVersion> FindVersionNote(const std::string& image) {
  if (image.size() < sizeof(Header)) return std::nullopt;
  Header h;
  std::memcpy(&h, image.data(), sizeof h);
  if (h.e_shentsize != sizeof(Section) || h.e_shoff == 0 || h.e_shoff > image.size() ||
      static_cast<std::uint64_t>(h.e_shnum) * sizeof(Section) > image.size() - h.e_shoff) {
    return std::nullopt;
  }
  for (unsigned i = 0; i < h.e_shnum; ++i) {
    Section s;
    std::memcpy(&s, image.data() + h.e_shoff + i * sizeof(Section), sizeof s);
    if (s.sh_type != SHT_NOTE || s.sh_offset > image.size() || s.sh_size > image.size() - s.sh_offset) continue;
    std::uint64_t pos = s.sh_offset;
    const std::uint64_t end = s.sh_offset + s.sh_size;
    while (end - pos >= sizeof(Note)) {
      Note n;
      std::memcpy(&n, image.data() + pos, sizeof n);
      pos += sizeof n;
      const std::uint64_t nameSize = (static_cast<std::uint64_t>(n.n_namesz) + 3) & ~3ull;
      const std::uint64_t descSize = (static_cast<std::uint64_t>(n.n_descsz) + 3) & ~3ull;
      if (nameSize > end - pos || descSize > end - pos - nameSize) break;
      const std::string_view name(image.data() + pos, n.n_namesz);
      if (n.n_type == 1 && name == std::string_view("Nebrix\0", 7) && n.n_descsz == 8) {
        std::uint16_t parts[4];
        std::memcpy(parts, image.data() + pos + nameSize, sizeof parts);
        return FileVersion{parts[0], parts[1], parts[2], parts[3]};
      }
      pos += nameSize + descSize;
    }
  }
  return std::nullopt;
}

}  // namespace

std::wstring GetKnownFolder(std::optional<platform::KnownFolder> folder, const char* environmentVariable) {
  std::wstring path = folder ? platform::GetKnownFolderPath(*folder) : std::wstring();
  if (path.empty() && environmentVariable) {
    if (const char* value = std::getenv(environmentVariable)) path = platform::FromUtf8(value);
  }
  return path;
}

ApplicationPaths ComputeApplicationPaths() {
  ApplicationPaths paths;
  paths.fullPath = GetModulePath();
  const std::size_t slash = paths.fullPath.rfind(L'/');
  if (slash != std::wstring::npos) {
    paths.directory = paths.fullPath.substr(0, slash + 1);
    paths.fileName = paths.fullPath.substr(slash + 1);
  }
  const std::wstring local = GetKnownFolder(platform::KnownFolder::LocalAppData, "APPDATA");
  if (!local.empty()) {
    const std::wstring data = WithSlash(local) + kCompanyFolderName + L"/" + kProductFolderName;
    if (platform::CreateDirectories(data)) paths.dataDirectory = data;
  }
  if (paths.dataDirectory.empty()) paths.dataDirectory = platform::GetTempDirectory();
  paths.dataDirectory = WithSlash(paths.dataDirectory);
  return paths;
}

const ApplicationPaths& GetApplicationPaths() {
  static const ApplicationPaths paths = ComputeApplicationPaths();
  return paths;
}

std::wstring GetModulePath() { return platform::FromUtf8(platform::GetOwnExecutablePath()); }

std::optional<FileVersion> GetFileVersion(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 || image[EI_DATA] != ELFDATA2LSB) {
    return std::nullopt;
  }
  if (image[EI_CLASS] == ELFCLASS64) return FindVersionNote<Elf64_Ehdr, Elf64_Shdr, Elf64_Nhdr>(image);
  if (image[EI_CLASS] == ELFCLASS32) return FindVersionNote<Elf32_Ehdr, Elf32_Shdr, Elf32_Nhdr>(image);
  return std::nullopt;
}

std::vector<std::uint32_t> GetDotNetGenerations() {
  static constexpr struct {
    std::uint32_t bit;
    const wchar_t* subkey;
    bool needs45;
  } kRows[] = {{1, L"v3.0", false},      {2, L"v3.5", false},     {4, L"v4\\Client", false},
               {8, L"v4\\Full", false},  {16, L"v4\\Client", true}, {32, L"v4\\Full", true}};
  std::vector<std::uint32_t> bits;
  for (const auto& row : kRows) {
    const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\") + row.subkey;
    std::uint32_t install = 0;
    if (!GetDwordValue(key, L"Install", install, HKLM) || install != 1) continue;
    std::wstring version;
    if (row.needs45 && !(GetStringValue(key, L"Version", version, HKLM) && version.rfind(L"4.5", 0) == 0)) continue;
    bits.push_back(row.bit);
  }
  return bits;
}

bool IsWow64() {
  if (sizeof(void*) != 4) return false;
  utsname name{};
  if (::uname(&name) != 0) return false;
  const std::string machine = name.machine;
  return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x";
}

std::string GetComputerNameUtf8() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::wstring FormatErrorText(std::uint32_t code) {
  static constexpr struct {
    std::uint32_t code;
    const wchar_t* text;
  } kMessages[] = {
      {0, L"The operation completed successfully.\r\n"},
      {2, L"The system cannot find the file specified.\r\n"},
      {5, L"Access is denied.\r\n"},
      {8, L"Not enough memory resources are available to process this command.\r\n"},
      {13, L"The data is invalid.\r\n"},
      {31, L"A device attached to the system is not functioning.\r\n"},
      {32, L"The process cannot access the file because it is being used by another process.\r\n"},
      {87, L"The parameter is incorrect.\r\n"},
      {112, L"There is not enough space on the disk.\r\n"},
      {183, L"Cannot create a file when that file already exists.\r\n"},
      {1223, L"The operation was canceled by the user.\r\n"},
      {1314, L"A required privilege is not held by the client.\r\n"},
      {12002, L"The operation timed out\r\n"},
      {12007, L"The server name or address could not be resolved\r\n"},
      {12017, L"The operation has been canceled\r\n"},
      {12029, L"A connection with the server could not be established\r\n"},
      {12030, L"The connection with the server was terminated abnormally\r\n"},
      {12175, L"A security error occurred\r\n"},
  };
  for (const auto& m : kMessages) {
    if (m.code == code) {
      return platform::Format(L"%s (Error # %d = 0x%08x)", m.text, static_cast<std::int32_t>(code), code);
    }
  }
  return platform::Format(L"Error # %d (0x%08x)", static_cast<std::int32_t>(code), code);
}

}  // namespace sys
