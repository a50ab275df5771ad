/*
 * Checks UrlEncode against a table of inputs and expected outputs. Checks Base32 against a slower
 * reference that walks the digest bit by bit as one little-endian stream.
 */
#include "net/text_encoding.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace net {
namespace {

TEST(UrlEncode, EncodesControlsAndTheReservedTableOnly) {
  // Each pair is input and expected output: controls and the 21 table characters encode, and
  // everything else, including DEL and Cyrillic letters, passes through.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"plain-text_1.2~", L"plain-text_1.2~"},
      {L"a b\"c#d%e&f'g*h+i,j:k;l<m>n?o[p]q^r`s{t|u}v", L"a%20b%22c%23d%25e%26f%27g%2Ah%2Bi%2Cj%3Ak%3Bl%3Cm%3En%3Fo%5Bp%5Dq%5Er%60s%7Bt%7Cu%7Dv"},
      {L"/=\x7F", L"/=\x7F"},                    // slash, equals and DEL stay
      {L"\t\n\x1F", L"%09%0A%1F"},
      {L"Диск", L"Диск"},                         // non-ASCII letters stay
      {L"(!)$@\\", L"(!)$@\\"},
  };
  // The input is converted to UTF-8 so a failure message prints readable text.
  for (const auto& [text, expected] : cases) EXPECT_EQ(UrlEncode(text), expected) << platform::ToUtf8(text);
}

// The bits of the digest as one little-endian stream, five at a time.
std::string Base32ByBitStream(const platform::Md5Digest& d) {
  std::string out;
  for (int bit = 0; bit < 130; bit += 5) {
    unsigned value = 0;
    for (int b = 0; b < 5; ++b) {
      const int at = bit + b;
      // Bit `at` is bit at%8 of byte at/8. Bits 128 and 129 read as 0, which pads the last group.
      if (at < 128 && (d[at / 8] >> (at % 8)) & 1) value |= 1u << b;
    }
    out += "0123456789abcdefghijklmnopqrstuv"[value];
  }
  return out;
}

TEST(Base32, TakesFiveBitsAtATimeFromTheLowEnd) {
  // Digests of three different strings, including the empty one, give varied bit patterns.
  for (const char* text : {"", "00000000-0000-4000-8000-000000000000", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}) {
    const platform::Md5Digest digest = platform::Md5(text);
    EXPECT_EQ(Base32(digest).size(), 26u);
    EXPECT_EQ(Base32(digest), Base32ByBitStream(digest)) << text;
  }
  platform::Md5Digest ones{};
  ones.fill(0xFF);
  // All ones: each of the first 25 groups is 31, giving 'v'. The last holds only bits 125-127, so
  // it is 7, giving '7'.
  EXPECT_EQ(Base32(ones), std::string(25, 'v') + "7") << "the last character has three bits";
}

}  // namespace
}  // namespace net
