/*
 * Percent-encodes text for the service's URLs in three flavours: the program's own UrlEncode over
 * UTF-16 units; a strict UTF-8 encoding for query and form values; and a path-segment variant that
 * also encodes "/". A fourth routine turns a 16-byte digest into 26 base-32 characters.
 */
#include "net/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace net {

std::wstring UrlEncode(std::wstring_view text) {
  // Must stay sorted ascending, because binary_search assumes it.
  static constexpr wchar_t kReserved[] = {0x20, 0x22, 0x23, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x2C, 0x3A, 0x3B,
                                          0x3C, 0x3E, 0x3F, 0x5B, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D};
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // For example, '#' (0x23) is found in the table and becomes "%23", while '/' (0x2F) is not, so
    // it passes through.
    if (c < 32 || std::binary_search(std::begin(kReserved), std::end(kReserved), c)) {
      // The low byte of the UTF-16 unit; a character beyond U+FFFF never
      // needs encoding, so its surrogates never get here.
      const unsigned low = static_cast<unsigned>(c) & 0xFF;
      out += L'%';
      out += kDigits[low >> 4];
      out += kDigits[low & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view utf8) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    // The unsigned char cast keeps isalnum defined for bytes of 0x80 and above. Example: "a/b"
    // becomes "a%2Fb".
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::wstring EncodePathValue(std::wstring_view text) {
  std::wstring out;
  // Runs after UrlEncode, so the "%" it emits is not encoded twice.
  for (wchar_t c : UrlEncode(text)) {
    if (c == L'/') {
      out += L"%2F";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Base32(const platform::Md5Digest& d) {
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
  std::string out;
  // 26 groups cover 130 bits. The last group (i=25, k=125, j=15, s=5) reads past byte 15 as 0, so
  // it carries only bits 125-127.
  for (int i = 0; i < 26; ++i) {
    const int k = 5 * i;
    const int j = k / 8;
    const int s = k % 8;
    const unsigned next = j + 1 < 16 ? d[j + 1] : 0;
    // For i=1, k=5 takes the top 3 bits of d[0] and the low 2 of d[1] (shifted up by 3); the & 31
    // keeps 5 bits.
    out += kAlphabet[((d[j] >> s) + (next << (8 - s))) & 31];
  }
  return out;
}

}  // namespace net
