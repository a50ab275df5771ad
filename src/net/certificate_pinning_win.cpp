/*
 * Implements the same pin check on Windows. It takes the server certificate from a WinHTTP request
 * and requires the service's name in its lowercased X.500 subject. It then builds the chain with
 * the certificates the server sent as an extra store and compares the issuer's public-key bits
 * with the pinned keys. The result is empty on success; otherwise it is a rejection message. The
 * certificate and the chain are held by unique_ptrs with the deleters below, so every return frees
 * them.
 */
#include "net/certificate_pinning_win.h"

#include <wincrypt.h>

#include <cstddef>
#include <cwctype>
#include <memory>

namespace net {
namespace {

constexpr wchar_t kNotNebrix[] = L"Certificate subject name is not Nebrix.";
constexpr wchar_t kNoIssuer[] = L"Cannot retrive issuer's certificate for validation.";
constexpr wchar_t kNoIssuerKey[] = L"Error extracting public key information from the issuer's certificate.\n";
constexpr wchar_t kNotPinned[] = L"CheckPublicKeys for for Nebrix CA certificate return False.";

struct CertificateFree {
  void operator()(PCCERT_CONTEXT c) const { ::CertFreeCertificateContext(c); }
};
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { ::CertFreeCertificateChain(c); }
};

bool SubjectNamesNebrix(PCCERT_CONTEXT certificate) {
  if (certificate == nullptr || certificate->pCertInfo == nullptr) return false;
  CERT_NAME_BLOB* subject = &certificate->pCertInfo->Subject;
  // The first call, with no buffer, returns the length needed including the terminator; the second
  // fills it, and the kept terminator does not affect find.
  const DWORD length = ::CertNameToStrW(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, nullptr, 0);
  if (length == 0) return false;
  std::wstring text(length, L'\0');
  if (::CertNameToStrW(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, text.data(), length) == 0) return false;
  // Lowercased character by character, so the match ignores letter case.
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text.find(L"nebrix") != std::wstring::npos;
}

// The chain as the system builds it, with the certificates the server sent
// as an additional store. The engine's configuration is the layout without
// the exclusive-root members (its size says so).
PCCERT_CHAIN_CONTEXT BuildChain(PCCERT_CONTEXT certificate) {
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveRoot);
  HCERTSTORE sent = certificate->hCertStore;
  config.cAdditionalStore = 1;
  config.rghAdditionalStore = &sent;
  HCERTCHAINENGINE engine = nullptr;
  // When no engine can be made, it stays null and CertGetCertificateChain uses the default engine.
  if (!::CertCreateCertificateChainEngine(&config, &engine)) engine = nullptr;
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  const BOOL built = ::CertGetCertificateChain(engine, certificate, nullptr, nullptr, &parameters, 0, nullptr, &chain);
  // Saved before the engine is freed and restored after, so the caller's message reports the chain
  // build's error.
  const DWORD error = ::GetLastError();
  if (engine != nullptr) ::CertFreeCertificateChainEngine(engine);
  ::SetLastError(error);
  return built ? chain : nullptr;
}

}  // namespace

std::wstring CheckServerCertificate(HINTERNET request, const std::vector<std::string>& pinnedKeys) {
  PCCERT_CONTEXT raw = nullptr;
  DWORD size = sizeof raw;
  // On success `raw` is a certificate context the caller must free.
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size)) {
    return L"WinHttpQueryOption(WINHTTP_OPTION_SERVER_CERT_CONTEXT) failed with error [" +
           std::to_wstring(::GetLastError()) + L"].";
  }
  const std::unique_ptr<const CERT_CONTEXT, CertificateFree> certificate(raw);
  return CheckServerCertificate(certificate.get(), pinnedKeys);
}

std::wstring CheckServerCertificate(PCCERT_CONTEXT certificate, const std::vector<std::string>& pinnedKeys) {
  if (!SubjectNamesNebrix(certificate)) return kNotNebrix;

  const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(BuildChain(certificate));
  if (!chain) {
    return L"CertGetCertificateChain(certContext) failed with error [" + std::to_wstring(::GetLastError()) + L"].";
  }
  // Exactly one simple chain with at least the leaf at element 0 and its issuer at element 1.
  if (chain->cChain != 1 || chain->rgpChain[0]->cElement < 2 || chain->rgpChain[0]->rgpElement[1] == nullptr) {
    return kNoIssuer;
  }
  const PCCERT_CONTEXT issuer = chain->rgpChain[0]->rgpElement[1]->pCertContext;
  if (issuer == nullptr || issuer->pCertInfo == nullptr) return kNoIssuerKey;
  const CRYPT_BIT_BLOB& key = issuer->pCertInfo->SubjectPublicKeyInfo.PublicKey;
  // An issuer without key bits cannot match any pin.
  if (key.cbData == 0) return kNotPinned;
  // The raw PublicKey bits, the same field the OpenSSL check compares.
  const std::string bytes(reinterpret_cast<const char*>(key.pbData), key.cbData);
  for (const std::string& pinned : pinnedKeys) {
    if (pinned == bytes) return {};
  }
  return kNotPinned;
}

}  // namespace net
