/*
 * Protects the sign-in token on POSIX with AES-256-GCM under a per-user key file, giving results
 * and error texts shaped like the Windows calls. ProtectToken loads or creates the key through
 * LoadOrCreateKey and seals the token under a fresh nonce, with the entropy as additional data. It
 * then Base64-encodes version, nonce, ciphertext and tag. UnprotectToken only reads an existing
 * key, through ReadKey, and reverses these steps. ReadKey is the one gate on the key file's type,
 * owner, mode and size, and ErrorText both formats a message and sets the platform's last error to
 * the same code.
 */
#include "trust/token_protection.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "platform/file.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/text.h"
#include "trust/base64.h"
#include "sys/product.h"

namespace trust {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
using Key = std::array<unsigned char, kKeySize>;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Reads the key when the file is a regular file of ours that nobody else can
// read or write; the error code says why not otherwise.
std::optional<Key> ReadKey(const std::string& path, std::uint32_t& error) {
  // kOpenNoFollow keeps a symbolic link at the key path from being followed to another file.
  const platform::File file = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoFollow);
  if (!file.valid()) {
    error = platform::GetLastError();
    return std::nullopt;
  }
  const auto info = file.Info();
  // (mode & 077) == 0 means no group or other permission bits. The size must be exactly 32 bytes.
  const bool safe = info && info->regular && info->owner == platform::CurrentUserId() && (info->mode & 077) == 0 &&
                    info->size == kKeySize;
  std::string bytes;
  if (!safe || !file.ReadAt(0, kKeySize, bytes)) {
    // An unsuitable file and a failed read both report access denied (5 in the tests), whatever
    // the cause.
    error = platform::kErrorAccessDenied;
    return std::nullopt;
  }
  Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// The user's key, created on first use. The new key is written to a
// temporary file and linked into place, so that a concurrent first use sees
// either no key or a whole one.
std::optional<Key> LoadOrCreateKey(std::uint32_t& error) {
  const std::string path = TokenKeyPath();
  if (path.empty()) {
    error = platform::kErrorFileNotFound;
    return std::nullopt;
  }
  // Anything already at the path goes through ReadKey and is accepted or refused there, a link
  // included, since links are not followed. A new key is made only when nothing is there.
  if (platform::StatPath(path, /*followLinks=*/false)) return ReadKey(path, error);
  // The folder is everything before the last '/'.
  const std::string folder = path.substr(0, path.rfind('/'));
  platform::CreateDirectories(platform::FromUtf8(folder), 0700);
  Key key{};
  if (!platform::RandomBytes(key.data(), key.size())) {
    error = platform::kErrorGeneralFailure;
    return std::nullopt;
  }
  // The process id keeps concurrent creators' temporary files apart, and the exclusive open fails
  // rather than reuse a leftover file.
  const std::string temporary = path + "." + std::to_string(platform::CurrentProcessId()) + ".tmp";
  platform::File file = platform::OpenFile(
      temporary, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive, 0600);
  if (!file.valid()) {
    error = platform::GetLastError();
    return std::nullopt;
  }
  const bool written =
      file.WriteAll(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())) && file.Sync();
  file.Close();
  // Linking puts the whole file at the path in one step. The temporary name is removed either way,
  // so at most the linked name remains.
  const bool linked = written && platform::LinkFile(temporary, path);
  platform::RemoveFile(temporary);
  if (linked) return key;
  return ReadKey(path, error);  // another process was first: use its key
}

std::wstring ErrorText(const wchar_t* call, std::uint32_t code) {
  // The code is also left as the platform's last error for callers that read it.
  platform::SetLastError(code);
  return std::wstring(call) + L" failed with error " + std::to_wstring(code) + L".";
}

}  // namespace

std::string TokenKeyPath() {
  const std::wstring roaming = platform::GetKnownFolderPath(platform::KnownFolder::RoamingAppData);
  if (roaming.empty()) return {};
  // Empty when the roaming folder is unknown; LoadOrCreateKey then reports file not found.
  return platform::ToUtf8(platform::JoinPath({roaming, sys::kCompanyFolderName, L"token.key"}));
}

std::string ProtectToken(const std::string& token, std::wstring& error, std::string_view entropy) {
  // Returning before any key is touched means an empty token creates no key file and leaves
  // `error` alone.
  if (token.empty()) return {};
  std::uint32_t code = 0;
  const auto key = LoadOrCreateKey(code);
  if (!key) {
    error = ErrorText(L"CryptProtectData", code);
    return {};
  }
  // Example: a 4-byte token gives 1 + 12 + 4 + 16 = 33 bytes. GCM adds no padding, so the
  // ciphertext is exactly as long as the token.
  std::string blob(1 + kNonceSize + token.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  out[0] = kVersion;
  unsigned char* nonce = out + 1;
  unsigned char* cipherText = nonce + kNonceSize;
  Cipher ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // Order matters: the entropy goes in as additional data (null output) before the plaintext, and
  // the tag is taken only after the final call, which writes nothing more at cipherText + length.
  // A fresh random nonce on each call makes two protections of one token differ.
  const bool ok = platform::RandomBytes(nonce, kNonceSize) && ctx &&
                  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(entropy.data()),
                                    static_cast<int>(entropy.size())) == 1 &&
                  EVP_EncryptUpdate(ctx.get(), cipherText, &length, reinterpret_cast<const unsigned char*>(token.data()),
                                    static_cast<int>(token.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx.get(), cipherText + length, &length) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipherText + token.size()) == 1;
  if (!ok) {
    error = ErrorText(L"CryptProtectData", platform::kErrorGeneralFailure);
    return {};
  }
  return Base64(blob);
}

std::string UnprotectToken(const std::string& protectedText, std::wstring& error, std::string_view entropy) {
  if (protectedText.empty()) return {};
  const auto blob = FromBase64(protectedText);
  // A blob that fails to decode, is shorter than 29 bytes (version, nonce and tag around an empty
  // ciphertext), or has another version is invalid data, 13.
  if (!blob || blob->size() < 1 + kNonceSize + kTagSize || static_cast<std::uint8_t>((*blob)[0]) != kVersion) {
    error = ErrorText(L"CryptUnprotectData", platform::kErrorInvalidData);
    return {};
  }
  std::uint32_t code = 0;
  // Unlike protection, this never creates a key: a missing key file fails with the error its
  // opening gave.
  const auto key = ReadKey(TokenKeyPath(), code);
  if (!key) {
    error = ErrorText(L"CryptUnprotectData", code);
    return {};
  }
  const auto* in = reinterpret_cast<const unsigned char*>(blob->data());
  const unsigned char* nonce = in + 1;
  const unsigned char* cipherText = nonce + kNonceSize;
  const std::size_t textSize = blob->size() - 1 - kNonceSize - kTagSize;
  std::string token(textSize, '\0');
  Cipher ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  std::array<unsigned char, kTagSize> tag{};
  // The tag is the last 16 bytes. It is copied out and set before the final call, which is where
  // OpenSSL checks it.
  std::copy(cipherText + textSize, cipherText + textSize + kTagSize, tag.begin());
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(entropy.data()),
                                    static_cast<int>(entropy.size())) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(token.data()), &length, cipherText,
                                    static_cast<int>(textSize)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(token.data()) + length, &length) == 1;
  // A wrong entropy, another key or any altered byte fails the tag check and is reported as
  // invalid data, and no partial token is returned.
  if (!ok) {
    error = ErrorText(L"CryptUnprotectData", platform::kErrorInvalidData);
    return {};
  }
  return token;
}

}  // namespace trust
