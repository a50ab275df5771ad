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

#include "platform/text.h"
#include "trust/chain_win.h"
#include "trust/signature_verification.h"
#include "trust/timestamp_win.h"

namespace trust {
namespace {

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
    // A signature stamped while its certificate was valid stays good after
    // it expires: the chain is judged at the stamp's time.
    const std::optional<FILETIME> stamped =
        signer && signer->psSigner ? ValidTimestamp(*signer->psSigner, trust) : std::nullopt;
    const std::uint32_t chain =
        leaf && leaf->pCert ? CheckChain(leaf->pCert, leaf->pCert->hCertStore, szOID_PKIX_KP_CODE_SIGNING,
                                         stamped ? &*stamped : nullptr, trust)
                            : kTrustNoSignature;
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
