/*
 * Loads the extra root certificates and the pinned issuer keys once and shares them read-only.
 * Store builds, on its first call, an OpenSSL store that holds the system default paths plus the
 * extra roots; the destructor frees the roots and that store.
 */
#include "net/server_trust.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "net/certificate_pinning.h"

namespace net {

std::shared_ptr<const ServerTrust> ServerTrust::Load(const std::string& rootsPem, const std::string& pinnedIssuersPem) {
  // Plain new, because the constructor is private and make_shared cannot reach it.
  std::shared_ptr<ServerTrust> trust(new ServerTrust());
  if (!rootsPem.empty()) {
    if (BIO* bio = BIO_new_file(rootsPem.c_str(), "r")) {
      while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) trust->roots_.push_back(cert);
      BIO_free(bio);
    }
    ERR_clear_error();  // the end of the file reads as an error
  }
  trust->pinnedKeys_ = LoadPinnedKeys(pinnedIssuersPem);
  return trust;
}

std::shared_ptr<const ServerTrust> ServerTrust::SystemOnly() {
  // Built once, on first use, and shared by every caller.
  static const std::shared_ptr<const ServerTrust> system = Load("", "");
  return system;
}

ServerTrust::~ServerTrust() {
  for (X509* cert : roots_) X509_free(cert);
  X509_STORE_free(store_);
}

X509_STORE* ServerTrust::Store() const {
  // call_once builds a single store even when several threads call at once; if building fails,
  // store_ stays null and is never retried.
  std::call_once(storeMade_, [this] {
    X509_STORE* store = X509_STORE_new();
    if (store != nullptr && X509_STORE_set_default_paths(store) == 1) {
      AddRootsTo(store);
      store_ = store;
    } else {
      X509_STORE_free(store);
    }
    ERR_clear_error();
  });
  return store_;
}

void ServerTrust::AddRootsTo(X509_STORE* store) const {
  for (X509* cert : roots_) X509_STORE_add_cert(store, cert);
  ERR_clear_error();  // a root the store holds already is not an error
}

}  // namespace net
