// The time a package's signature was stamped: its RFC 3161 time-stamp
// token, checked with the system's cryptography.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <optional>

#include "trust/signature_verification.h"

namespace trust {

// When `signer`'s signature was stamped, if its time-stamp token (an
// unsigned attribute) holds: signed by a time-stamping authority whose
// chain was valid and trusted at that time, over this signature's own
// value. Nothing for no token, or one that does not hold.
std::optional<FILETIME> ValidTimestamp(const CMSG_SIGNER_INFO& signer, const SignatureTrust& trust);

}  // namespace trust
