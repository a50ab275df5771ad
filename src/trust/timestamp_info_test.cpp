// What a time-stamp token says it stamped, and when.
#include "trust/timestamp_info.h"

#include <gtest/gtest.h>

namespace trust {
namespace {

// One DER element (lengths up to 65535).
std::string Tlv(unsigned char tag, const std::string& contents) {
  // Short form below 128 bytes; otherwise 0x82 and a two-byte big-endian length, a long form the
  // reader accepts.
  std::string out(1, static_cast<char>(tag));
  if (contents.size() < 128) {
    out += static_cast<char>(contents.size());
  } else {
    out += "\x82";
    out += static_cast<char>(contents.size() >> 8);
    out += static_cast<char>(contents.size() & 0xff);
  }
  return out + contents;
}

const std::string kSha256Oid("\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9);

std::string TstInfo(const std::string& time, const std::string& extra = "") {
  // The algorithm carries a NULL parameter, which the reader skips.
  const std::string algorithm = Tlv(0x30, Tlv(0x06, kSha256Oid) + std::string("\x05\x00", 2));
  const std::string imprint = Tlv(0x30, algorithm + Tlv(0x04, std::string(32, 'h')));
  // Fields in TSTInfo order: version, policy, messageImprint, serialNumber, genTime, then whatever
  // `extra` adds.
  return Tlv(0x30, Tlv(0x02, "\x01") + Tlv(0x06, "\x2a\x03\x04") + imprint + Tlv(0x02, "\x07") +
                       Tlv(0x18, time) + extra);
}

TEST(TimestampInfo, ReadsWhatWasStampedAndWhen) {
  // The elements after genTime are ignored; the 200-byte one needs the long length form.
  const auto info = ReadTimestampInfo(TstInfo("20200601000000Z", Tlv(0x01, "\xff") + Tlv(0x30, std::string(200, 'x'))));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->hashOid, kSha256Oid);
  EXPECT_EQ(info->imprint, std::string(32, 'h'));
  // 2020-06-01 is 18414 days after 1970-01-01; 18414 times 86400 seconds gives this value.
  EXPECT_EQ(info->genTime, 1590969600);
  const auto fraction = ReadTimestampInfo(TstInfo("20200601000001.25Z"));
  ASSERT_TRUE(fraction);
  EXPECT_EQ(fraction->genTime, 1590969601) << "a fraction of a second is dropped";
}

TEST(TimestampInfo, AWrapperIsTakenOffOnlyWhenItIsOneWholeOctetString) {
  const std::string info = TstInfo("20200601000000Z");
  EXPECT_EQ(WithoutOctetStringWrapper(Tlv(0x04, info)), info);
  EXPECT_EQ(WithoutOctetStringWrapper(info), info);
  // The first 20 bytes keep a header whose length runs past the end, so no wrapper is taken off.
  const std::string cut = Tlv(0x04, info).substr(0, 20);
  EXPECT_EQ(WithoutOctetStringWrapper(cut), cut);
}

TEST(TimestampInfo, AnythingButOneWholeTstInfoIsRefused) {
  const std::string good = TstInfo("20200601000000Z");
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"bytes after it", good + std::string(1, '\0')},
      {"another tag", "\x31" + good.substr(1)},
      {"a local time", TstInfo("20200601000000")},
      {"a time with an offset", TstInfo("20200601000000+0100")},
      {"no such month", TstInfo("20201301000000Z")},
      {"letters for digits", TstInfo("2020060100000aZ")},
      {"an empty fraction", TstInfo("20200601000000.Z")},
      {"a length past the end", std::string("\x30\x84\x7f\xff\xff\xff", 6) + good},
  };
  for (const auto& [name, der] : cases) EXPECT_FALSE(ReadTimestampInfo(der)) << name;
}

}  // namespace
}  // namespace trust
