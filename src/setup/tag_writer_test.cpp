// The distribution server's tag writer on small PE images made here: a
// signed program keeps every byte its signature covers and its table stays
// well formed; everything else gets the block appended. (That a tagged
// program still verifies, with osslsigncode and WinVerifyTrust, is shown
// on real signed programs in tests/windows/test_release.py.)
#include "setup/tag_writer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "setup/setup_tag.h"

namespace setup {
namespace {

constexpr char kJson[] = R"({"key":"K1","nxuid":"U","date":"2026-12-12","src":"site"})";

std::uint32_t Get32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return value;
}

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

// A PE32 (or PE32+) image of `body` bytes of "code" whose certificate table
// holds one WIN_CERTIFICATE per entry of `certificates` (their content
// lengths), each padded to 8 bytes. Offsets as a linker writes them.
struct Pe {
  static constexpr std::size_t kPe = 0x80;
  bool plus = false;
  std::string image;

  std::size_t Optional() const { return kPe + 24; }
  std::size_t Security() const { return Optional() + (plus ? 112 : 96) + 8 * 4; }
  std::size_t Checksum() const { return Optional() + 64; }
  std::uint32_t TableOffset() const { return Get32(image, Security()); }
  std::uint32_t TableSize() const { return Get32(image, Security() + 4); }
};

Pe MakePe(bool plus, std::size_t body, std::initializer_list<std::size_t> certificates) {
  Pe pe;
  pe.plus = plus;
  std::string& image = pe.image;
  image.assign(0x400 + body, '\x90');
  image.replace(0, 2, "MZ");
  Put32(image, 0x3C, Pe::kPe);
  image.replace(Pe::kPe, 4, std::string("PE\0\0", 4));
  image[pe.Optional()] = 0x0B;
  image[pe.Optional() + 1] = plus ? 0x02 : 0x01;
  Put32(image, pe.Optional() + (plus ? 108 : 92), 16);
  for (std::size_t at = pe.Optional() + (plus ? 112 : 96); at < pe.Security() + 8 * 12; ++at) image[at] = 0;
  if (certificates.size() == 0) return pe;
  const std::size_t table = image.size();
  for (const std::size_t content : certificates) {
    std::string certificate(8 + content, '\x30');
    Put32(certificate, 0, static_cast<std::uint32_t>(certificate.size()));
    certificate[4] = 0, certificate[5] = 2, certificate[6] = 2, certificate[7] = 0;  // revision 2, PKCS#7
    certificate.resize((certificate.size() + 7) / 8 * 8, '\0');
    image += certificate;
  }
  Put32(image, pe.Security(), static_cast<std::uint32_t>(table));
  Put32(image, pe.Security() + 4, static_cast<std::uint32_t>(image.size() - table));
  return pe;
}

// The bytes an Authenticode hash covers: all but the checksum, the security
// directory entry and the certificate table.
std::string SignedBytes(const Pe& pe) {
  std::string bytes = pe.image.substr(0, pe.TableOffset());
  bytes.erase(pe.Security(), 8);
  bytes.erase(pe.Checksum(), 4);
  return bytes;
}

TEST(TagWriter, ASignedProgramCarriesTheTagInsideItsCertificateTable) {
  struct Case {
    const char* name;
    bool plus;
    std::initializer_list<std::size_t> certificates;
  };
  const Case cases[] = {
      {"PE32, one signature of aligned length", false, {1592}},
      {"PE32+, one signature with padding", true, {1601}},
      {"PE32, two signatures, the last one padded", false, {1600, 1203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pe pe = MakePe(c.plus, 5000, c.certificates);
    const std::string signedBefore = SignedBytes(pe);
    const std::uint32_t tableBefore = pe.TableSize();
    // The last certificate's offset, found by walking the table.
    std::size_t last = pe.TableOffset();
    while (last + (Get32(pe.image, last) + 7) / 8 * 8 < pe.image.size()) last += (Get32(pe.image, last) + 7) / 8 * 8;

    Pe tagged = pe;
    tagged.image = TagProgram(pe.image, kJson);

    EXPECT_EQ(SignedBytes(tagged), signedBefore) << "what the signature covers is untouched";
    EXPECT_EQ(tagged.TableOffset(), pe.TableOffset());
    EXPECT_EQ(tagged.TableSize() % 8, 0u);
    EXPECT_EQ(tagged.TableOffset() + tagged.TableSize(), tagged.image.size()) << "the table still ends the file";
    EXPECT_GT(tagged.TableSize(), tableBefore);
    EXPECT_EQ(last + Get32(tagged.image, last), tagged.image.size()) << "the last certificate takes in the block";
    EXPECT_EQ(tagged.image.substr(pe.TableOffset(), last - pe.TableOffset()),
              pe.image.substr(pe.TableOffset(), last - pe.TableOffset()))
        << "the certificates before the last are untouched";
    EXPECT_EQ(tagged.image.substr(last + 4, pe.image.size() - last - 4), pe.image.substr(last + 4))
        << "the last certificate keeps its content and padding";
    const auto tag = ParseSetupTag(tagged.image);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->key, "K1");
    EXPECT_NE(Get32(tagged.image, tagged.Checksum()), 0u) << "the header's checksum is written again";

    // Tagged again (another download of a tagged copy): the newer tag counts.
    const std::string twice = TagProgram(tagged.image, R"({"key":"K2","nxuid":"U","date":"d","src":"s"})");
    EXPECT_EQ(ParseSetupTag(twice)->key, "K2");
    Pe again = pe;
    again.image = twice;
    EXPECT_EQ(SignedBytes(again), signedBefore);
  }
}

TEST(TagWriter, WhatIsNotASignedProgramGetsTheBlockAppended) {
  const std::string unsignedPe = MakePe(false, 3000, {}).image;
  const std::string elf = "\x7f" "ELF and the rest of a program";
  for (const std::string& image : {unsignedPe, elf}) {
    const std::string tagged = TagProgram(image, kJson);
    EXPECT_EQ(tagged, image + MakeSetupTagBlock(kJson));
  }
}

TEST(TagWriter, AProgramWhoseTableDoesNotEndTheFileIsRefused) {
  struct Case {
    const char* name;
    void (*spoil)(Pe&);
  };
  const Case cases[] = {
      {"data after the signature", [](Pe& pe) { pe.image += "appended later"; }},
      {"a table past the end", [](Pe& pe) { Put32(pe.image, pe.Security() + 4, pe.TableSize() + 64); }},
      {"a table offset past the end", [](Pe& pe) { Put32(pe.image, pe.Security(), 0xFFFFFF00u); }},
      {"a certificate longer than the table",
       [](Pe& pe) { Put32(pe.image, pe.TableOffset(), static_cast<std::uint32_t>(pe.TableSize() + 8)); }},
      {"a certificate of no length", [](Pe& pe) { Put32(pe.image, pe.TableOffset(), 0); }},
      {"headers cut short", [](Pe& pe) { pe.image.resize(Pe::kPe + 30); }},
  };
  for (const Case& c : cases) {
    Pe pe = MakePe(false, 2000, {1500});
    c.spoil(pe);
    EXPECT_THROW(TagProgram(pe.image, kJson), TagError) << c.name;
  }
}

}  // namespace
}  // namespace setup
