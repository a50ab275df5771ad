/*
 * Keeps configured roots as DER strings in Roots. For each pinned issuer certificate, Load
 * extracts the raw subject public key bytes through CryptoAPI and keeps them as a pinned key.
 * SystemOnly shares one instance with no roots and no keys among all callers.
 */
#include <windows.h>
#include <wincrypt.h>

#include "net/server_trust_win.h"
#include "platform/pem_win.h"

namespace net {
namespace {

// The subject public key of a DER certificate as the certificate holds it
// (for RSA the DER RSAPublicKey); empty when it does not parse.
std::string SubjectPublicKey(const std::string& der) {
  // Parse failure yields null, which maps to an empty key below.
  const PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(
      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) return {};
  const CRYPT_BIT_BLOB& key = certificate->pCertInfo->SubjectPublicKeyInfo.PublicKey;
  // The key bytes live inside the certificate context, so they are copied before the context is
  // freed.
  std::string bytes(reinterpret_cast<const char*>(key.pbData), key.cbData);
  ::CertFreeCertificateContext(certificate);
  return bytes;
}

}  // namespace

ServerTrust::ServerTrust() : roots_(std::make_unique<Roots>()) {}

ServerTrust::~ServerTrust() = default;

std::shared_ptr<const ServerTrust> ServerTrust::Load(const std::string& rootsPem, const std::string& pinnedIssuersPem) {
  auto trust = std::shared_ptr<ServerTrust>(new ServerTrust());
  // Only stored here: nothing in this code reads these DER roots.
  trust->roots_->certificates = platform::DecodePemCertificates(rootsPem);
  for (const std::string& der : platform::DecodePemCertificates(pinnedIssuersPem)) {
    std::string key = SubjectPublicKey(der);
    // Certificates whose key does not parse are dropped silently. Duplicates are kept.
    if (!key.empty()) trust->pinnedKeys_.push_back(std::move(key));
  }
  return trust;
}

std::shared_ptr<const ServerTrust> ServerTrust::SystemOnly() {
  static const std::shared_ptr<const ServerTrust> system = Load("", "");
  return system;
}

}  // namespace net
