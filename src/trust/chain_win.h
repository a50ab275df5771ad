// A certificate's chain as Windows builds it, judged for one usage at one
// time, with the configured anchors and distrusted certificates applied.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>

#include "trust/signature_verification.h"

namespace trust {

// The verdict (the WinVerifyTrust code space) on `cert`'s chain for
// `usage` at `time` (now when null): distrusted anywhere (listed, or in the
// system's Disallowed store), then the chain's own status (an untrusted
// root is forgiven when it is a configured anchor), then the usage.
// `extra` holds issuers beyond the system's stores (the signature's own).
std::uint32_t CheckChain(PCCERT_CONTEXT cert, HCERTSTORE extra, LPCSTR usage, const FILETIME* time,
                         const SignatureTrust& trust);

}  // namespace trust
