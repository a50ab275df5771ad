#include "trust/chain_win.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pem_win.h"

namespace trust {
namespace {

struct StoreClose {
  void operator()(HCERTSTORE s) const { ::CertCloseStore(s, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { ::CertFreeCertificateChain(c); }
};

// Whether the certificate is signed with a digest too weak to be relied on
// (MD2, MD4, MD5), which Windows reports as a weak signature (Wine does not).
bool WeaklySigned(PCCERT_CONTEXT cert) {
  const char* algorithm = cert->pCertInfo->SignatureAlgorithm.pszObjId;
  for (const char* weak : {szOID_RSA_MD2RSA, szOID_RSA_MD4RSA, szOID_RSA_MD5RSA}) {
    if (algorithm && std::strcmp(algorithm, weak) == 0) return true;
  }
  return false;
}

std::string Der(PCCERT_CONTEXT c) { return std::string(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded); }

bool Listed(PCCERT_CONTEXT c, const std::vector<std::string>& list) {
  const std::string der = Der(c);
  for (const std::string& entry : list) {
    if (entry == der) return true;
  }
  return false;
}

// A store of the signature's own certificates and the configured anchors,
// where the chain looks for issuers beyond the system's stores.
Store IssuerStore(HCERTSTORE extra, const std::vector<std::string>& anchors) {
  Store collection(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!collection) return collection;
  if (extra != nullptr) ::CertAddStoreToCollection(collection.get(), extra, 0, 0);
  Store memory(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (memory) {
    for (const std::string& der : anchors) {
      ::CertAddEncodedCertificateToStore(memory.get(), X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_USE_EXISTING, nullptr);
    }
    ::CertAddStoreToCollection(collection.get(), memory.get(), 0, 0);
  }
  return collection;
}

// Whether the system distrusts the certificate: it is in a Disallowed store
// (the user's or the machine's). Windows marks such a chain itself; Wine
// does not.
bool Disallowed(PCCERT_CONTEXT cert) {
  for (const DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
    const Store store(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                      location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
                                      L"Disallowed"));
    if (!store) continue;
    // By thumbprint, as the store lists them (Wine's CERT_FIND_EXISTING
    // matches issuer and serial alone).
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!::CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &size)) continue;
    CRYPT_HASH_BLOB thumbprint{size, hash};
    const PCCERT_CONTEXT found =
        ::CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &thumbprint, nullptr);
    if (found != nullptr) {
      ::CertFreeCertificateContext(found);
      return true;
    }
  }
  return false;
}

// Whether the certificate's own usage extension allows `usage`: one that
// names no usages at all allows any.
bool AllowsUsage(PCCERT_CONTEXT cert, LPCSTR usage) {
  DWORD size = 0;
  if (!::CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) {
    return ::GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  }
  std::vector<BYTE> buffer(size);
  auto* usages = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  if (!::CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usages, &size)) return false;
  for (DWORD i = 0; i < usages->cUsageIdentifier; ++i) {
    if (std::strcmp(usages->rgpszUsageIdentifier[i], usage) == 0) return true;
  }
  return false;
}

}  // namespace

std::uint32_t CheckChain(PCCERT_CONTEXT cert, HCERTSTORE extra, LPCSTR usage, const FILETIME* time,
                         const SignatureTrust& trust) {
  const std::vector<std::string> anchors = platform::DecodePemCertificates(trust.anchorsPem);
  const std::vector<std::string> distrusted = platform::DecodePemCertificates(trust.distrustedPem);
  if (Listed(cert, distrusted)) return kTrustExplicitDistrust;

  const Store issuers = IssuerStore(extra, anchors);
  LPSTR wanted = const_cast<LPSTR>(usage);
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &wanted;
  FILETIME at{};
  if (time) at = *time;
  PCCERT_CHAIN_CONTEXT raw = nullptr;
  if (!::CertGetCertificateChain(nullptr, cert, time ? &at : nullptr, issuers.get(), &parameters, 0, nullptr, &raw)) {
    return kCertChaining;
  }
  const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(raw);
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) return kCertChaining;
  const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
  for (DWORD i = 0; i < simple.cElement; ++i) {
    const PCCERT_CONTEXT element = simple.rgpElement[i]->pCertContext;
    if (Listed(element, distrusted) || Disallowed(element)) return kTrustExplicitDistrust;
  }

  DWORD status = chain->TrustStatus.dwErrorStatus;
  if (status & CERT_TRUST_IS_EXPLICIT_DISTRUST) return kTrustExplicitDistrust;  // the Disallowed store
  const PCCERT_CONTEXT root = simple.rgpElement[simple.cElement - 1]->pCertContext;
  if ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) && Listed(root, anchors)) status &= ~CERT_TRUST_IS_UNTRUSTED_ROOT;
  // Revocation is not checked; a status that says it could not be is no fault.
  status &= ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) return kCertUntrustedRoot;
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return kCertExpired;
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return kCertWrongUsage;
  // Usages combine along the chain (Windows says so in the status above;
  // Wine does not).
  for (DWORD i = 0; i < simple.cElement; ++i) {
    if (!AllowsUsage(simple.rgpElement[i]->pCertContext, usage)) return kCertWrongUsage;
  }
  if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return kCertSignature;
  if (status & CERT_TRUST_HAS_WEAK_SIGNATURE) return kBadAlgorithm;
  for (DWORD i = 0; i + 1 < simple.cElement; ++i) {  // the root vouches for itself
    if (WeaklySigned(simple.rgpElement[i]->pCertContext)) return kBadAlgorithm;
  }
  if (status != CERT_TRUST_NO_ERROR) return kCertChaining;
  return kTrustOk;
}

}  // namespace trust
