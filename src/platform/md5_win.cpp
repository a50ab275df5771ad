/*
 * Computes MD5 through CryptoAPI with a verify-only context, feeding the bytes in chunks of at
 * most 2^30 so that each length fits a DWORD.
 */
#include <windows.h>
#include <wincrypt.h>

#include "platform/md5.h"

namespace platform {

// CryptoAPI's MD5, as the configuration's integrity line was made with.
Md5Digest Md5(std::string_view bytes) {
  Md5Digest digest{};
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  if (::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      ::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    for (std::size_t done = 0; done < bytes.size();) {
      // For 3 GiB of input this feeds 1 GiB three times.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      if (!::CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data() + done), chunk, 0)) break;
      done += chunk;
    }
    DWORD size = static_cast<DWORD>(digest.size());
    ::CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &size, 0);
  }
  // Each handle is released only if it was acquired, so cleanup runs whichever step failed.
  if (hash != 0) ::CryptDestroyHash(hash);
  if (provider != 0) ::CryptReleaseContext(provider, 0);
  return digest;
}

}  // namespace platform
