/*
 * Encodes bytes as standard Base64 and decodes it back, strictly. Each group of three bytes
 * becomes four alphabet indices, and a short final group is padded with "=". Decoding refuses any
 * length that is not a multiple of four, any character outside the alphabet and any "=" outside
 * the last two places of the last group.
 */
#include "trust/base64.h"

#include <string_view>

namespace trust {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Base64(const std::string& bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = left > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    // Example: "f" (0x66) gives indices 25 and 32, "Zg", then "==" for the two missing bytes.
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out += left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    out += left > 2 ? kAlphabet[b2 & 63] : '=';
  }
  return out;
}

std::optional<std::string> FromBase64(const std::string& text) {
  // Every group is four characters, padding included.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(3 * text.size() / 4);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned values[4] = {};
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const bool last = i + 4 == text.size();
      // "=" counts only in the last group, at place 3, or at place 2 when place 3 is "=" too, so
      // "Z=g=" and "Z===" are refused.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
        continue;
      }
      const std::size_t at = kAlphabet.find(c);
      if (at == std::string_view::npos || padding > 0) return std::nullopt;
      values[k] = static_cast<unsigned>(at);
    }
    const unsigned group = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
    out += static_cast<char>(group >> 16);
    // One "=" leaves two bytes of the group and two leave one.
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

}  // namespace trust
