// Certificates from PEM files, decoded with CryptoAPI (the Windows build's
// trust files: server roots, pinned issuers, signing anchors, distrusted).
#pragma once

#include <string>
#include <vector>

namespace platform {

// The DER certificates of a PEM file, in order; empty when the path is
// empty or the file cannot be read (at most 1 MiB is read). Blocks that do
// not decode are passed over.
std::vector<std::string> ReadPemCertificates(const std::string& path);

}  // namespace platform
