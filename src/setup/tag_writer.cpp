#include "setup/tag_writer.h"

#include <cstdint>
#include <optional>

#include "setup/setup_tag.h"

namespace setup {
namespace {

constexpr std::size_t kSecurityDirectory = 4;
constexpr std::size_t kCertificateAlignment = 8;

// A little-endian number of `size` bytes at `at`.
std::uint32_t ReadNumber(const std::string& image, std::size_t at, std::size_t size) {
  if (at > image.size() || image.size() - at < size) throw TagError("the file ends inside its headers");
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return value;
}

std::uint32_t Read32(const std::string& image, std::size_t at) { return ReadNumber(image, at, 4); }
std::uint16_t Read16(const std::string& image, std::size_t at) { return static_cast<std::uint16_t>(ReadNumber(image, at, 2)); }

void Write32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::size_t AlignUp(std::size_t value) { return (value + kCertificateAlignment - 1) / kCertificateAlignment * kCertificateAlignment; }

// Where a PE file keeps what the tag changes.
struct PeHeaders {
  std::size_t checksum = 0;           // file offset of the optional header's CheckSum
  std::size_t securityDirectory = 0;  // file offset of the security directory entry
};

// Nothing when the image is no PE file at all (no "MZ", no "PE\0\0").
std::optional<PeHeaders> FindPeHeaders(const std::string& image) {
  if (image.size() < 0x40 || image.compare(0, 2, "MZ") != 0) return std::nullopt;
  const std::size_t pe = Read32(image, 0x3C);
  if (pe > image.size() || image.size() - pe < 4 || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return std::nullopt;
  }
  const std::size_t optional = pe + 24;
  const std::uint16_t magic = Read16(image, optional);
  if (magic != 0x10B && magic != 0x20B) throw TagError("its optional header is of an unknown kind");
  const bool plus = magic == 0x20B;
  const std::uint32_t directories = Read32(image, optional + (plus ? 108 : 92));
  if (directories <= kSecurityDirectory) throw TagError("its header has no security directory");
  const std::size_t security = optional + (plus ? 112 : 96) + 8 * kSecurityDirectory;
  Read32(image, security + 4);  // inside the file
  return PeHeaders{optional + 64, security};
}

// The checksum of the PE header, as the system's CheckSumMappedFile computes it.
std::uint32_t PeChecksum(const std::string& image, std::size_t checksumAt) {
  std::uint64_t sum = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
  for (std::size_t i = 0; i + 1 < image.size(); i += 2) {
    if (i >= checksumAt && i < checksumAt + 4) continue;
    sum += static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (image.size() % 2) {
    sum += bytes[image.size() - 1];
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + image.size());
}

// The offset of the last WIN_CERTIFICATE of the table at [start, end).
std::size_t LastCertificate(const std::string& image, std::size_t start, std::size_t end) {
  std::size_t at = start;
  while (true) {
    const std::uint32_t length = Read32(image, at);
    if (length < 8 || length > end - at) throw TagError("its certificate table is malformed");
    const std::size_t next = at + AlignUp(length);
    if (next >= end) return at;
    at = next;
  }
}

}  // namespace

std::string TagProgram(std::string image, std::string_view json) {
  std::string block = MakeSetupTagBlock(std::string(json));
  const auto pe = FindPeHeaders(image);
  const std::uint32_t tableOffset = pe ? Read32(image, pe->securityDirectory) : 0;
  const std::uint32_t tableSize = pe ? Read32(image, pe->securityDirectory + 4) : 0;
  if (!pe || tableSize == 0) return image + block;  // not signed: appended

  if (tableOffset > image.size() || tableSize > image.size() - tableOffset || tableOffset % kCertificateAlignment) {
    throw TagError("its security directory points outside the file");
  }
  if (tableOffset + tableSize != image.size()) {
    throw TagError("data follows its signature (tag a program as it was signed)");
  }
  const std::size_t last = LastCertificate(image, tableOffset, image.size());
  block.resize(AlignUp(block.size()), '\0');
  // The last certificate reaches to the table's end, its padding included;
  // the block follows.
  const std::size_t grown = image.size() - last + block.size();
  const std::size_t newTableSize = std::size_t{tableSize} + block.size();
  if (newTableSize > 0xFFFFFFFFu) throw TagError("the tag does not fit");
  image += block;
  Write32(image, last, static_cast<std::uint32_t>(grown));
  Write32(image, pe->securityDirectory + 4, static_cast<std::uint32_t>(newTableSize));
  Write32(image, pe->checksum, PeChecksum(image, pe->checksum));
  return image;
}

}  // namespace setup
