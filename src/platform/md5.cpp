/*
 * Renders the digest as hex, high nibble first: byte 0x3f gives "3f".
 */
#include "platform/md5.h"

namespace platform {

std::string Md5Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : Md5(bytes)) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

}  // namespace platform
