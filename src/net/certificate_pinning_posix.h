// The check of the service's own servers: the server certificate's subject
// names "nebrix" and the certificate that issued it carries one of the
// pinned public keys. Runs after the normal validation of the chain and
// before the request is sent.
#pragma once

#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

namespace net {

// The subject-public-key bytes of each certificate in PEM text (for RSA
// the DER RSAPublicKey); empty when there is none.
std::vector<std::string> LoadPinnedKeys(const std::string& pem);

// Checks the validated chain of `ctx`. Empty when it passes; otherwise the
// message that says why it was rejected.
std::wstring CheckServerCertificate(X509_STORE_CTX* ctx, const std::vector<std::string>& pinnedKeys);

}  // namespace net
