// Certificates from PEM text, decoded with CryptoAPI (the Windows build's
// trust files: server roots, pinned issuers, signing anchors, distrusted).
#pragma once

#include <string>
#include <vector>

namespace platform {

// The DER certificates of PEM text, in order. Blocks that do not decode
// are passed over.
std::vector<std::string> DecodePemCertificates(const std::string& text);

}  // namespace platform
