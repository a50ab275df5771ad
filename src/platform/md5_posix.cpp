#include "platform/md5.h"

#include <openssl/evp.h>

namespace platform {

Md5Digest Md5(std::string_view bytes) {
  Md5Digest digest{};
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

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
