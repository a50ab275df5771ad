// The Windows build's signature gate before WinVerifyTrust is wired in:
// nothing is accepted (a package is never started unverified), and the
// verdict says why.
#include "platform/file.h"
#include "trust/signature_verification.h"

namespace trust {

TrustVerdict CheckEmbeddedSignature(const std::string&, const SignatureTrust&) {
  return {kTrustNoSignature, kTrustProviderUnknown};
}

TrustVerdict CheckEmbeddedSignature(const platform::File&, const SignatureTrust&) {
  return {kTrustNoSignature, kTrustProviderUnknown};
}

}  // namespace trust
