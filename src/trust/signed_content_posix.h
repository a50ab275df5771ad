// The part of a signature check that follows locating the signature, shared
// by the check of a finished file and the check of a stream: parsing the
// DER signature, the content's integrity (decided by the caller, who holds
// the content), and the signers' chains, usage and the distrust list.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509_vfy.h>

#include <functional>
#include <string_view>

#include "trust/signature_verification.h"

namespace trust {

// True when the content matches the signature (the signers' certificates
// are judged afterwards).
using ContentCheck = std::function<bool(CMS_ContentInfo* cms, X509_STORE* store)>;

TrustVerdict CheckSignedContent(std::string_view der, const SignatureTrust& trust, const ContentCheck& contentIntact);

}  // namespace trust
