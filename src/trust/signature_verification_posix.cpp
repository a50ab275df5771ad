#include "trust/signature_verification.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "diag_core/setup_log.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "trust/appended_signature.h"
#include "trust/signed_content_posix.h"

namespace trust {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtx = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void FreeCertStack(STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); }
void FreeStackOnly(STACK_OF(X509)* s) { sk_X509_free(s); }
using CertStack = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertStack>>;
using BorrowedCerts = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeStackOnly>>;

// Clears OpenSSL's error queue when a check ends, whatever the path.
struct ErrorQueueGuard {
  ~ErrorQueueGuard() { ERR_clear_error(); }
};

std::vector<Cert> ReadCertificates(const std::string& pem) {
  std::vector<Cert> certs;
  if (pem.empty()) return certs;
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return certs;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
  return certs;
}

Store MakeStore(const SignatureTrust& trust) {
  Store store(X509_STORE_new());
  if (!store) return store;
  // Signatures and keys of at least 80 bits' strength, as Windows asks:
  // MD5 (and anything weaker) is refused.
  X509_VERIFY_PARAM_set_auth_level(X509_STORE_get0_param(store.get()), 1);
  if (trust.systemStore) X509_STORE_set_default_paths(store.get());
  for (const Cert& anchor : ReadCertificates(trust.anchorsPem)) X509_STORE_add_cert(store.get(), anchor.get());
  return store;
}

bool IsDistrusted(X509* cert, const std::vector<Cert>& distrusted) {
  for (const Cert& d : distrusted) {
    if (X509_cmp(cert, d.get()) == 0) return true;
  }
  return false;
}

std::uint32_t ChainError(int error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return kCertUntrustedRoot;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return kCertExpired;
    case X509_V_ERR_INVALID_PURPOSE:
      return kCertWrongUsage;
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
      return kBadAlgorithm;
    default:
      return kCertChaining;
  }
}

// The signer's chain to a trusted root at `time` (now when none), the
// distrusted list and the code-signing usage. Revocation is not checked.
std::uint32_t CheckSigner(X509* signer, STACK_OF(X509)* untrusted, X509_STORE* store,
                          const std::vector<Cert>& distrusted, std::optional<std::time_t> time) {
  StoreCtx ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, signer, untrusted) != 1) return kCertChaining;
  if (time) X509_STORE_CTX_set_time(ctx.get(), 0, *time);
  // OpenSSL 3.0 has no code-signing purpose: build the chain for any
  // purpose and check the usage below.
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
  const bool chained = X509_verify_cert(ctx.get()) == 1;

  if (IsDistrusted(signer, distrusted)) return kTrustExplicitDistrust;
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    if (IsDistrusted(sk_X509_value(chain, i), distrusted)) return kTrustExplicitDistrust;
  }
  if (!chained) return ChainError(X509_STORE_CTX_get_error(ctx.get()));
  // Usages combine along the chain, as Windows judges them: every
  // certificate that names its usages must name code signing; one that
  // names none may be used for anything.
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    X509* cert = sk_X509_value(chain, i);
    if ((X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) &&
        !(X509_get_extended_key_usage(cert) & (XKU_CODE_SIGN | XKU_ANYEKU))) {
      return kCertWrongUsage;
    }
  }
  return kTrustOk;
}

using Pkcs7 = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using TstInfo = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using VerifyCtx = std::unique_ptr<TS_VERIFY_CTX, Deleter<TS_VERIFY_CTX, TS_VERIFY_CTX_free>>;

// The time-stamp token a signer carries (RFC 3161, an unsigned attribute).
Pkcs7 TimestampToken(CMS_SignerInfo* signer) {
  const int index = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
  X509_ATTRIBUTE* attribute = index >= 0 ? CMS_unsigned_get_attr(signer, index) : nullptr;
  const ASN1_TYPE* value = attribute && X509_ATTRIBUTE_count(attribute) == 1 ? X509_ATTRIBUTE_get0_type(attribute, 0)
                                                                             : nullptr;
  if (!value || value->type != V_ASN1_SEQUENCE) return nullptr;
  const unsigned char* cursor = value->value.sequence->data;
  const long length = value->value.sequence->length;
  Pkcs7 token(d2i_PKCS7(nullptr, &cursor, length));
  if (token && cursor != value->value.sequence->data + length) token.reset();
  return token;
}

// When `signer`'s signature was stamped, if its time-stamp token holds:
// signed by a time-stamping authority whose chain was valid and trusted at
// that time, over this signature's own value. Nothing otherwise.
std::optional<std::time_t> ValidTimestamp(CMS_SignerInfo* signer, const SignatureTrust& trust,
                                          const std::vector<Cert>& distrusted) {
  const Pkcs7 token = TimestampToken(signer);
  const TstInfo info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
  const ASN1_GENERALIZEDTIME* genTime = info ? TS_TST_INFO_get_time(info.get()) : nullptr;
  struct tm when {};
  if (!genTime || ASN1_TIME_to_tm(genTime, &when) != 1) return std::nullopt;
  const std::time_t stamped = timegm(&when);
  // The authority's chain is judged when it stamped.
  Store store = MakeStore(trust);
  const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
  VerifyCtx ctx(TS_VERIFY_CTX_new());
  BIO* data = value ? BIO_new_mem_buf(value->data, value->length) : nullptr;
  if (!store || !ctx || !data) {
    BIO_free(data);
    return std::nullopt;
  }
  X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()), stamped);
  TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_SIGNATURE | TS_VFY_DATA);
  TS_VERIFY_CTX_set_data(ctx.get(), data);            // the context owns it now
  TS_VERIFY_CTX_set_store(ctx.get(), store.release());  // and the store
  if (TS_RESP_verify_token(ctx.get(), token.get()) != 1) return std::nullopt;
  const STACK_OF(X509)* certificates = token->d.sign ? token->d.sign->cert : nullptr;
  for (int i = 0; i < sk_X509_num(certificates); ++i) {
    if (IsDistrusted(sk_X509_value(certificates, i), distrusted)) return std::nullopt;
  }
  return stamped;
}

// The file could not be read where its size said it had bytes.
constexpr std::uint32_t kErrorReadFault = 30;

TrustVerdict Verdict(std::uint32_t result, std::uint32_t lastError) { return TrustVerdict{result, lastError}; }

// A read-only source BIO over the first `limit` bytes of an open file, so
// that the content is hashed as it is read and never held in memory.
struct FileRange {
  const platform::File& file;
  std::uint64_t limit;
  std::uint64_t offset = 0;
};

int ReadRange(BIO* bio, char* buffer, int size) {
  auto* range = static_cast<FileRange*>(BIO_get_data(bio));
  const std::uint64_t left = range->limit - range->offset;
  if (left == 0 || size <= 0) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size)));
  const long long n = range->file.ReadSomeAt(range->offset, buffer, want);
  if (n <= 0) return -1;  // a file that shrank is damage, not an early end
  range->offset += static_cast<std::uint64_t>(n);
  return static_cast<int>(n);
}

long ControlRange(BIO* bio, int command, long, void*) {
  auto* range = static_cast<FileRange*>(BIO_get_data(bio));
  switch (command) {
    case BIO_CTRL_EOF: return range->offset >= range->limit ? 1 : 0;
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
  }
}

const BIO_METHOD* FileRangeMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "file range");
    BIO_meth_set_read(m, ReadRange);
    BIO_meth_set_ctrl(m, ControlRange);
    BIO_meth_set_create(m, [](BIO* bio) {
      BIO_set_init(bio, 1);
      return 1;
    });
    return m;
  }();
  return method;
}

TrustVerdict CheckFile(const platform::File& file, const SignatureTrust& trust) {
  const auto info = file.Info();
  if (!info || !info->regular) return Verdict(kTrustNoSignature, kTrustSubjectFormUnknown);
  const std::uint64_t size = info->size;
  std::string tail;
  const std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailSize));
  if (!file.ReadAt(size - tailLength, tailLength, tail)) return Verdict(kTrustNoSignature, kErrorReadFault);
  const SignatureLocation location = LocateSignature(size, tail);
  if (location.layout == SignatureLayout::Unsigned) return Verdict(kTrustNoSignature, kTrustNoSignature);
  if (location.layout == SignatureLayout::Malformed) return Verdict(kTrustNoSignature, kTrustSubjectFormUnknown);

  std::string signature;
  if (!file.ReadAt(location.contentLength, static_cast<std::size_t>(location.signatureLength), signature)) {
    return Verdict(kTrustNoSignature, kErrorReadFault);
  }
  return CheckSignedContent(signature, trust, [&](CMS_ContentInfo* cms, X509_STORE* store) {
    FileRange range{file, location.contentLength};
    Bio content(BIO_new(FileRangeMethod()));
    if (content) BIO_set_data(content.get(), &range);
    return content && CMS_verify(cms, nullptr, store, content.get(), nullptr,
                                 CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
  });
}

}  // namespace

TrustVerdict CheckSignedContent(std::string_view der, const SignatureTrust& trust, const ContentCheck& contentIntact) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* cursor = bytes;
  Cms cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
  if (!cms || cursor != bytes + der.size()) return Verdict(kCryptAsn1BadTag, kCryptAsn1BadTag);
  if (CMS_is_detached(cms.get()) != 1) return Verdict(kCryptBadMessage, kCryptBadMessage);

  Store store = MakeStore(trust);
  if (!store) return Verdict(kCertChaining, kCertChaining);
  // Integrity first, without judging the certificates.
  if (!contentIntact(cms.get(), store.get())) return Verdict(kTrustBadDigest, kTrustBadDigest);

  const BorrowedCerts signers(CMS_get0_signers(cms.get()));  // the stack is ours, its certificates are not
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  const CertStack included(CMS_get1_certs(cms.get()));
  const std::vector<Cert> distrusted = ReadCertificates(trust.distrustedPem);
  std::uint32_t result = signers && sk_X509_num(signers.get()) > 0 && sk_X509_num(signers.get()) ==
                                                                           sk_CMS_SignerInfo_num(infos)
                             ? kTrustOk
                             : kTrustNoSignature;
  for (int i = 0; result == kTrustOk && i < sk_X509_num(signers.get()); ++i) {
    // A signature stamped while its certificate was valid stays good after
    // it expires: the chain is judged at the stamp's time.
    const auto stamped = ValidTimestamp(sk_CMS_SignerInfo_value(infos, i), trust, distrusted);
    result = CheckSigner(sk_X509_value(signers.get(), i), included.get(), store.get(), distrusted, stamped);
  }
  return Verdict(result, result);
}

TrustVerdict CheckEmbeddedSignature(const std::string& path, const SignatureTrust& trust) {
  ErrorQueueGuard clearErrors;
  const platform::File file = platform::OpenFile(path, platform::kOpenRead);
  if (!file.valid()) return Verdict(kTrustNoSignature, platform::GetLastError());
  return CheckFile(file, trust);
}

TrustVerdict CheckEmbeddedSignature(const platform::File& file, const SignatureTrust& trust) {
  ErrorQueueGuard clearErrors;
  return CheckFile(file, trust);
}

}  // namespace trust
