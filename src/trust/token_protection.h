// Protection of the sign-in token for the current user, written as standard
// Base64. Windows: CryptProtectData with the entropy. Linux: AES-256-GCM
// under a random per-user key kept in a private file, with the entropy bound
// as additional authenticated data.
//
// Linux blob layout (before Base64): one version byte (1), a 12-byte random
// nonce, the ciphertext (as long as the token), the 16-byte GCM tag. Key
// file: "<RoamingAppData>/Nebrix/token.key", 32 random bytes, mode 0600,
// owned by the user; a key file that is not the user's own or that others
// can read is refused, never used.
#pragma once

#include <string>
#include <string_view>

namespace trust {

inline constexpr std::string_view kTokenEntropy = "5D3B9E71A2C840fe1B06E3A9D4C7F2E1";

// The protected Base64 text; empty for an empty token (error untouched).
// On failure: empty, and `error` = "CryptProtectData failed with error N.".
std::string ProtectToken(const std::string& token, std::wstring& error,
                         std::string_view entropy = kTokenEntropy);

// The token back; on failure empty, and `error` =
// "CryptUnprotectData failed with error N." (13: damaged or foreign data).
std::string UnprotectToken(const std::string& protectedText, std::wstring& error,
                           std::string_view entropy = kTokenEntropy);

// The key file's path (Linux; empty on Windows, where the system keeps the key).
std::string TokenKeyPath();

}  // namespace trust
