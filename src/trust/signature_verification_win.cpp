// The signature gate on Windows: Authenticode through WinVerifyTrust, then
// the signer's chain as the system builds it, checked here as well. Wine's
// provider answers 0 for a file signed under a root nobody trusts (only the
// chain's status shows it), and the configured anchors and distrusted
// certificates are ours to apply: a chain that ends at a configured anchor
// is trusted, one that holds a distrusted certificate is refused.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <memory>
#include <vector>

#include "platform/pem_win.h"
#include "platform/text.h"
#include "trust/signature_verification.h"

namespace trust {
namespace {

struct StoreClose {
  void operator()(HCERTSTORE s) const { ::CertCloseStore(s, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { ::CertFreeCertificateChain(c); }
};

std::string Der(PCCERT_CONTEXT c) { return std::string(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded); }

bool Listed(PCCERT_CONTEXT c, const std::vector<std::string>& list) {
  const std::string der = Der(c);
  for (const std::string& entry : list) {
    if (entry == der) return true;
  }
  return false;
}

// A store of the file's own certificates and the configured anchors, where
// the chain looks for issuers beyond the system's stores.
Store IssuerStore(HCERTSTORE fileStore, const std::vector<std::string>& anchors) {
  Store collection(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!collection) return collection;
  if (fileStore != nullptr) ::CertAddStoreToCollection(collection.get(), fileStore, 0, 0);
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

// The verdict on the signer's chain: distrusted anywhere, then the chain's
// own status (an untrusted root is forgiven when it is a configured anchor),
// then the code-signing usage.
std::uint32_t CheckSignerChain(PCCERT_CONTEXT signer, const SignatureTrust& trust) {
  const std::vector<std::string> anchors = platform::DecodePemCertificates(trust.anchorsPem);
  const std::vector<std::string> distrusted = platform::DecodePemCertificates(trust.distrustedPem);
  if (Listed(signer, distrusted)) return kTrustExplicitDistrust;

  const Store issuers = IssuerStore(signer->hCertStore, anchors);
  LPSTR codeSigning = const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING);
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
  parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &codeSigning;
  PCCERT_CHAIN_CONTEXT raw = nullptr;
  if (!::CertGetCertificateChain(nullptr, signer, nullptr, issuers.get(), &parameters, 0, nullptr, &raw)) {
    return kCertChaining;
  }
  const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(raw);
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) return kCertChaining;
  const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
  for (DWORD i = 0; i < simple.cElement; ++i) {
    if (Listed(simple.rgpElement[i]->pCertContext, distrusted)) return kTrustExplicitDistrust;
  }

  DWORD status = chain->TrustStatus.dwErrorStatus;
  const PCCERT_CONTEXT root = simple.rgpElement[simple.cElement - 1]->pCertContext;
  if ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) && Listed(root, anchors)) status &= ~CERT_TRUST_IS_UNTRUSTED_ROOT;
  // Revocation is not checked; a status that says it could not be is no fault.
  status &= ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) return kCertUntrustedRoot;
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return kCertExpired;
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return kCertWrongUsage;
  if (status != CERT_TRUST_NO_ERROR) return kCertChaining;
  return kTrustOk;
}

TrustVerdict Check(const std::wstring& path, HANDLE handle, const SignatureTrust& trust) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  file.hFile = handle;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // The state stays until the signer's chain has been looked at.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = ::WinVerifyTrust(nullptr, &action, &data);
  const DWORD lastError = ::GetLastError();

  TrustVerdict verdict{static_cast<std::uint32_t>(result), lastError};
  if (result == 0 || static_cast<std::uint32_t>(result) == kCertUntrustedRoot) {
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* leaf = signer ? ::WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    const std::uint32_t chain = leaf && leaf->pCert ? CheckSignerChain(leaf->pCert, trust) : kTrustNoSignature;
    verdict = {chain, chain};
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(nullptr, &action, &data);
  ::SetLastError(verdict.lastError);
  return verdict;
}

}  // namespace

TrustVerdict CheckEmbeddedSignature(const std::string& path, const SignatureTrust& trust) {
  return Check(platform::FromUtf8(path), nullptr, trust);
}

TrustVerdict CheckEmbeddedSignature(const platform::File& file, const SignatureTrust& trust) {
  // The provider reads through the handle; the path only names the file.
  return Check(L"", reinterpret_cast<HANDLE>(file.native()), trust);
}

}  // namespace trust
