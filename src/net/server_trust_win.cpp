#include <windows.h>
#include <wincrypt.h>

#include "net/server_trust_win.h"
#include "platform/file.h"

namespace net {
namespace {

constexpr std::size_t kMaximumPemFile = 1 << 20;

// The DER certificates of a PEM file, in order; empty when the file cannot
// be read. Blocks that do not decode are passed over.
std::vector<std::string> ReadPemCertificates(const std::string& path) {
  std::vector<std::string> certificates;
  if (path.empty()) return certificates;
  const auto text = platform::ReadWholeFile(path, kMaximumPemFile);
  if (!text) return certificates;
  static constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
  static constexpr char kEnd[] = "-----END CERTIFICATE-----";
  for (std::size_t at = text->find(kBegin); at != std::string::npos; at = text->find(kBegin, at)) {
    const std::size_t end = text->find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = text->substr(at, end + sizeof kEnd - 1 - at);
    at = end;
    DWORD size = 0;
    if (!::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                &size, nullptr, nullptr)) {
      continue;
    }
    std::string der(size, '\0');
    if (::CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                               reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
      der.resize(size);
      certificates.push_back(std::move(der));
    }
  }
  return certificates;
}

// The subject public key of a DER certificate as the certificate holds it
// (for RSA the DER RSAPublicKey); empty when it does not parse.
std::string SubjectPublicKey(const std::string& der) {
  const PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(
      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) return {};
  const CRYPT_BIT_BLOB& key = certificate->pCertInfo->SubjectPublicKeyInfo.PublicKey;
  std::string bytes(reinterpret_cast<const char*>(key.pbData), key.cbData);
  ::CertFreeCertificateContext(certificate);
  return bytes;
}

}  // namespace

ServerTrust::ServerTrust() : roots_(std::make_unique<Roots>()) {}

ServerTrust::~ServerTrust() = default;

std::shared_ptr<const ServerTrust> ServerTrust::Load(const std::string& rootsPem, const std::string& pinnedIssuersPem) {
  auto trust = std::shared_ptr<ServerTrust>(new ServerTrust());
  trust->roots_->certificates = ReadPemCertificates(rootsPem);
  for (const std::string& der : ReadPemCertificates(pinnedIssuersPem)) {
    std::string key = SubjectPublicKey(der);
    if (!key.empty()) trust->pinnedKeys_.push_back(std::move(key));
  }
  return trust;
}

std::shared_ptr<const ServerTrust> ServerTrust::SystemOnly() {
  static const std::shared_ptr<const ServerTrust> system = Load("", "");
  return system;
}

}  // namespace net
