/*
 * Computes the digest in a single call to OpenSSL's EVP interface with the default engine.
 */
#include "platform/md5.h"

#include <openssl/evp.h>

namespace platform {

Md5Digest Md5(std::string_view bytes) {
  Md5Digest digest{};
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

}  // namespace platform
