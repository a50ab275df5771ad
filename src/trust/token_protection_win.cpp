/*
 * Encrypts a token with Windows DPAPI for the current user and returns it as Base64, and
 * UnprotectToken reverses that. The same entropy bytes must be passed to both calls. On failure
 * the result is empty and error names the failing call and its last error code.
 */
#include <windows.h>
#include <dpapi.h>

#include "trust/base64.h"
#include "trust/token_protection.h"

namespace trust {
namespace {

std::wstring ErrorText(const wchar_t* call) {
  return std::wstring(call) + L" failed with error " + std::to_wstring(::GetLastError()) + L".";
}

DATA_BLOB Blob(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

// Always an empty path on this platform.
std::string TokenKeyPath() { return {}; }

std::string ProtectToken(const std::string& token, std::wstring& error, std::string_view entropy) {
  // An empty token gives an empty result and leaves error untouched.
  if (token.empty()) return {};
  DATA_BLOB in = Blob(token);
  DATA_BLOB optional = Blob(entropy);
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, &optional, nullptr, nullptr, 0, &out)) {
    error = ErrorText(L"CryptProtectData");
    return {};
  }
  // DPAPI allocates the output buffer, so it is copied here and then given back with LocalFree.
  const std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::LocalFree(out.pbData);
  return Base64(blob);
}

std::string UnprotectToken(const std::string& protectedText, std::wstring& error, std::string_view entropy) {
  if (protectedText.empty()) return {};
  const auto blob = FromBase64(protectedText);
  if (!blob) {
    ::SetLastError(ERROR_INVALID_DATA);
    error = ErrorText(L"CryptUnprotectData");
    return {};
  }
  DATA_BLOB in = Blob(*blob);
  DATA_BLOB optional = Blob(entropy);
  DATA_BLOB out{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of showing any prompt.
  if (!::CryptUnprotectData(&in, nullptr, &optional, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    error = ErrorText(L"CryptUnprotectData");
    return {};
  }
  const std::string token(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::LocalFree(out.pbData);
  return token;
}

}  // namespace trust
