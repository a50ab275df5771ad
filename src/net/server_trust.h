// What the HTTP client trusts besides the system store: extra root
// certificates for the servers' TLS chains, and the pinned public keys of
// the certificates allowed to issue the service's own server certificates.
// Loaded once from PEM files and shared, read-only, by every client.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <mutex>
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

  // The system's roots and the extra ones in one store, built on first use
  // and then shared by every connection (a handshake takes a reference
  // instead of parsing the system bundle again). Null when it cannot be made.
  X509_STORE* Store() const;

  // The subject-public-key bytes of each pinned certificate.
  const std::vector<std::string>& pinnedKeys() const { return pinnedKeys_; }

 private:
  ServerTrust() = default;

  std::vector<X509*> roots_;  // owned
  std::vector<std::string> pinnedKeys_;
  mutable std::once_flag storeMade_;
  mutable X509_STORE* store_ = nullptr;  // owned
};

}  // namespace net
