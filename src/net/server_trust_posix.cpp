/*
 * Parses configured PEM roots with OpenSSL into certificates owned by Roots, and loads the pinned
 * issuers' keys through LoadPinnedKeys. SystemOnly hands every caller one shared instance that has
 * no extra roots and no pinned keys. Roots::Store builds its store at most once per Roots, the
 * first time it is asked; the store holds the system's default roots plus the extra ones. The
 * Roots destructor frees both the certificates and that store.
 */
#include "net/server_trust_posix.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "net/certificate_pinning_posix.h"

namespace net {

ServerTrust::ServerTrust() : roots_(std::make_unique<Roots>()) {}

ServerTrust::~ServerTrust() = default;

std::shared_ptr<const ServerTrust> ServerTrust::Load(const std::string& rootsPem, const std::string& pinnedIssuersPem) {
  std::shared_ptr<ServerTrust> trust(new ServerTrust());
  if (!rootsPem.empty()) {
    // The BIO reads the string's bytes in place. If it cannot be created, the trust simply has no
    // extra roots.
    if (BIO* bio = BIO_new_mem_buf(rootsPem.data(), static_cast<int>(rootsPem.size()))) {
      while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) trust->roots_->certificates.push_back(cert);
      BIO_free(bio);
    }
    ERR_clear_error();  // the end of the text reads as an error
  }
  // Pinned keys load even when rootsPem is empty.
  trust->pinnedKeys_ = LoadPinnedKeys(pinnedIssuersPem);
  return trust;
}

std::shared_ptr<const ServerTrust> ServerTrust::SystemOnly() {
  // A function-local static is initialised once, so every call returns the same object.
  static const std::shared_ptr<const ServerTrust> system = Load("", "");
  return system;
}

ServerTrust::Roots::~Roots() {
  for (X509* cert : certificates) X509_free(cert);
  X509_STORE_free(store);
}

X509_STORE* ServerTrust::Roots::Store() const {
  // call_once makes concurrent first calls build one store. If building fails, the flag is still
  // set and every later call returns null without retrying.
  std::call_once(storeMade, [this] {
    X509_STORE* made = X509_STORE_new();
    if (made != nullptr && X509_STORE_set_default_paths(made) == 1) {
      AddTo(made);
      store = made;
    } else {
      X509_STORE_free(made);
    }
    ERR_clear_error();
  });
  return store;
}

void ServerTrust::Roots::AddTo(X509_STORE* target) const {
  // The store takes its own reference, so the vector still owns and later frees each certificate.
  for (X509* cert : certificates) X509_STORE_add_cert(target, cert);
  ERR_clear_error();  // a root the store holds already is not an error
}

}  // namespace net
