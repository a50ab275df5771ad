// What the HTTP client trusts besides the system store: extra root
// certificates for the servers' TLS chains, and the pinned public keys of
// the certificates allowed to issue the service's own server certificates.
// Loaded once from PEM files and shared, read-only, by every client.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace net {

class ServerTrust {
 public:
  // From the PEM text of the extra roots and of the pinned issuers (either
  // may be empty: none). What does not decode as a certificate is left out.
  static std::shared_ptr<const ServerTrust> Load(const std::string& rootsPem, const std::string& pinnedIssuersPem);

  // Nothing beyond the system store, nothing pinned.
  static std::shared_ptr<const ServerTrust> SystemOnly();

  ~ServerTrust();
  ServerTrust(const ServerTrust&) = delete;
  ServerTrust& operator=(const ServerTrust&) = delete;

  // The subject-public-key bytes of each pinned certificate.
  const std::vector<std::string>& pinnedKeys() const { return pinnedKeys_; }

  // The extra roots in the system's own form (server_trust_posix.h,
  // server_trust_win.h), for the client of that system.
  struct Roots;
  const Roots& roots() const { return *roots_; }

 private:
  ServerTrust();

  std::unique_ptr<Roots> roots_;
  std::vector<std::string> pinnedKeys_;
};

}  // namespace net
