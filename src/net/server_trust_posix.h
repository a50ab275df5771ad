// The extra roots of a ServerTrust as OpenSSL holds them.
#pragma once

#include <openssl/x509.h>

#include <mutex>
#include <vector>

#include "net/server_trust.h"

namespace net {

struct ServerTrust::Roots {
  ~Roots();

  // Adds the extra roots to a certificate store.
  void AddTo(X509_STORE* store) const;

  // The system's roots and the extra ones in one store, built on first use
  // and then shared by every connection (a handshake takes a reference
  // instead of parsing the system bundle again). Null when it cannot be made.
  X509_STORE* Store() const;

  std::vector<X509*> certificates;  // owned
  mutable std::once_flag storeMade;
  mutable X509_STORE* store = nullptr;  // owned
};

}  // namespace net
