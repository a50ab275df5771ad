/*
 * Scans PEM text for BEGIN/END CERTIFICATE pairs and decodes each whole armored block with
 * CryptStringToBinaryA in its header-aware base64 mode. The decoder is called twice, first for the
 * size and then to fill the buffer.
 */
#include <windows.h>
#include <wincrypt.h>

#include "platform/pem_win.h"

namespace platform {
namespace {

std::string Decode(const std::string& block) {
  DWORD size = 0;
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr)) {
    return {};
  }
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
    return {};
  }
  // The second call reports the bytes actually written, which may be fewer than the first call's
  // estimate.
  der.resize(size);
  return der;
}

}  // namespace

std::vector<std::string> DecodePemCertificates(const std::string& text) {
  std::vector<std::string> certificates;
  static constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
  static constexpr char kEnd[] = "-----END CERTIFICATE-----";
  for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
    const std::size_t end = text.find(kEnd, at);
    // A BEGIN with no END after it ends the scan.
    if (end == std::string::npos) break;
    // sizeof counts the terminating NUL, hence the -1. If the block begins at 0 and END at 100,
    // the 25-character marker gives a length of 125.
    std::string der = Decode(text.substr(at, end + sizeof kEnd - 1 - at));
    if (!der.empty()) certificates.push_back(std::move(der));
    at = end;
  }
  return certificates;
}

}  // namespace platform
