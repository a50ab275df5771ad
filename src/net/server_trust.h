// What the HTTP client trusts besides the system store: extra root
// certificates for the servers' TLS chains, and the pinned public keys of
// the certificates allowed to issue the service's own server certificates.
// Loaded once from PEM files and shared, read-only, by every client.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace net {

class ServerTrust {
 public:
  // Reads both files (either path may be empty). A file that cannot be read
  // gives no roots or no pins; the configuration loader reports such files.
  static std::shared_ptr<const ServerTrust> Load(const std::string& rootsPem, const std::string& pinnedIssuersPem);

  // Nothing beyond the system store, nothing pinned.
  static std::shared_ptr<const ServerTrust> SystemOnly();

  ~ServerTrust();
  ServerTrust(const ServerTrust&) = delete;
  ServerTrust& operator=(const ServerTrust&) = delete;

  // Adds the extra roots to a certificate store.
  void AddRootsTo(X509_STORE* store) const;

  // The subject-public-key bytes of each pinned certificate.
  const std::vector<std::string>& pinnedKeys() const { return pinnedKeys_; }

 private:
  ServerTrust() = default;

  std::vector<X509*> roots_;  // owned
  std::vector<std::string> pinnedKeys_;
};

}  // namespace net
