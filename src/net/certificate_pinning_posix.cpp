/*
 * Implements the pin check on OpenSSL for a chain that has already been validated. The leaf's
 * subject, printed in RFC 2253 form and lowercased, must contain the service's name. The second
 * certificate of the chain, taken as the issuer, must carry public-key bytes equal to one of the
 * keys that LoadPinnedKeys read from PEM. The result is empty on success; otherwise it holds the
 * same rejection texts as the Windows check.
 */
#include "net/certificate_pinning_posix.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "platform/text.h"

namespace net {
namespace {

constexpr wchar_t kNotNebrix[] = L"Certificate subject name is not Nebrix.";
constexpr wchar_t kNoIssuer[] = L"Cannot retrive issuer's certificate for validation.";
constexpr wchar_t kNoIssuerKey[] = L"Error extracting public key information from the issuer's certificate.\n";
constexpr wchar_t kKeyNotPinned[] = L"CheckPublicKeys for for Nebrix CA certificate return False.";

// Prints the subject into a memory BIO; any failure gives an empty text, which then fails the name
// test.
std::wstring SubjectText(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253) < 0) return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return length > 0 ? platform::FromUtf8(std::string_view(data, static_cast<std::size_t>(length))) : std::wstring();
}

// Only the bits of the subjectPublicKey field, without the algorithm, so pins compare key material
// alone.
std::string PublicKeyBytes(X509* cert) {
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(cert);
  if (!bits || bits->length <= 0) return {};
  return std::string(reinterpret_cast<const char*>(bits->data), static_cast<std::size_t>(bits->length));
}

}  // namespace

std::vector<std::string> LoadPinnedKeys(const std::string& pem) {
  std::vector<std::string> keys;
  if (pem.empty()) return keys;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  while (bio) {
    // Reading stops at the first block that does not decode, so no certificate after it is read.
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!cert) break;
    // A certificate without key bits adds an empty entry, which cannot match, since an empty
    // issuer key is rejected first.
    keys.push_back(PublicKeyBytes(cert));
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the text reads as an error
  return keys;
}

std::wstring CheckServerCertificate(X509_STORE_CTX* ctx, const std::vector<std::string>& pinnedKeys) {
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  if (!leaf) return kNotNebrix;
  const std::wstring subject = platform::ToLower(SubjectText(leaf));
  if (subject.find(L"nebrix") == std::wstring::npos) return kNotNebrix;

  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
  if (!chain) return L"CertGetCertificateChain(certContext) failed with error [13].";
  // Position 0 is the leaf and 1 its issuer; a chain of the leaf alone has no issuer to check.
  if (sk_X509_num(chain) < 2) return kNoIssuer;
  X509* issuer = sk_X509_value(chain, 1);
  if (!issuer) return kNoIssuerKey;

  const std::string key = PublicKeyBytes(issuer);
  if (key.empty()) return kKeyNotPinned;
  for (const std::string& pinned : pinnedKeys) {
    // Any pinned key matches, byte for byte.
    if (pinned == key) return {};
  }
  return kKeyNotPinned;
}

}  // namespace net
