#include "trust/signature_stream_posix.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/thread_priority.h"
#include "trust/appended_signature.h"
#include "trust/signed_content_posix.h"

namespace trust {
namespace {

// The signature and its trailer lie within the last kWindow bytes; the
// digest is kept every kSnapshotInterval bytes, so the content's digest is
// at most one interval of hashing away when the end is known. The blocks
// holding the last kKept bytes are kept for that.
constexpr std::size_t kWindow = kMaximumSignatureSize + kTailSize;
constexpr std::size_t kSnapshotInterval = 64 * 1024;
constexpr std::size_t kKept = kWindow + kSnapshotInterval;
constexpr std::size_t kSnapshots = kKept / kSnapshotInterval + 2;
// Blocks handed to the hashing thread, and how many may wait for it: the
// memory the stream holds stays a few MiB whatever the package's size.
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::size_t kMaximumInFlight = 3;

struct BioChainFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};

// Whether every signer digests with SHA-256, the digest the stream keeps.
bool SignersUseSha256(std::string_view der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(der.size()));
  if (cms == nullptr) return true;  // the common check gives the verdict on a broken signature
  bool all = true;
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, nullptr, &digest, nullptr);
    const ASN1_OBJECT* algorithm = nullptr;
    if (digest != nullptr) X509_ALGOR_get0(&algorithm, nullptr, nullptr, digest);
    all = all && algorithm != nullptr && OBJ_obj2nid(algorithm) == NID_sha256;
  }
  CMS_ContentInfo_free(cms);
  return all;
}

// The integrity check of detached content as CMS_verify makes it (binary,
// signer certificates not judged), with the content's digest given.
bool ContentMatches(CMS_ContentInfo* cms, const EVP_MD_CTX* contentDigest) {
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  const int count = sk_CMS_SignerInfo_num(infos);
  if (count <= 0) return false;
  int found = 0;
  for (int i = 0; i < count; ++i) {
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, &signer, nullptr, nullptr);
    if (signer != nullptr) ++found;
  }
  if (found != count) found += CMS_set1_signers_certs(cms, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
  if (found != count) return false;
  for (int i = 0; i < count; ++i) {
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, i);
    if (CMS_signed_get_attr_count(info) >= 0 && CMS_SignerInfo_verify(info) <= 0) return false;
  }
  // The digest chain CMS would feed with the content, given the state of
  // the content's digest instead.
  BIO* sink = BIO_new(BIO_s_null());
  if (sink == nullptr) return false;
  const std::unique_ptr<BIO, BioChainFree> chain(CMS_dataInit(cms, sink));
  if (!chain) {
    BIO_free(sink);  // not taken into a chain
    return false;
  }
  for (BIO* md = BIO_find_type(chain.get(), BIO_TYPE_MD); md != nullptr; md = BIO_find_type(BIO_next(md), BIO_TYPE_MD)) {
    EVP_MD_CTX* state = nullptr;
    BIO_get_md_ctx(md, &state);
    if (state != nullptr && EVP_MD_CTX_get_type(state) == NID_sha256 && EVP_MD_CTX_copy_ex(state, contentDigest) != 1) {
      return false;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (CMS_SignerInfo_verify_content(sk_CMS_SignerInfo_value(infos, i), chain.get()) <= 0) return false;
  }
  return true;
}

}  // namespace

struct SignatureStream::Snapshot {
  std::uint64_t offset = 0;
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  ~Snapshot() { EVP_MD_CTX_free(digest); }
};

SignatureStream::SignatureStream() : running_(std::make_unique<Snapshot>()) {
  EVP_DigestInit_ex(running_->digest, EVP_sha256(), nullptr);
  for (std::size_t i = 0; i < kSnapshots; ++i) snapshots_.push_back(std::make_unique<Snapshot>());
  EVP_MD_CTX_copy_ex(snapshots_[0]->digest, running_->digest);
  snapshots_[0]->offset = 0;
  for (std::size_t i = 1; i < kSnapshots; ++i) snapshots_[i]->offset = UINT64_MAX;
  filling_.reserve(kBlockSize);
  hasher_ = std::thread([this] { HashBlocks(); });
}

SignatureStream::~SignatureStream() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  hasher_.join();
}

void SignatureStream::Update(const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const std::size_t take = std::min(length, kBlockSize - filling_.size());
    filling_.insert(filling_.end(), data, data + take);
    data += take;
    length -= take;
    if (filling_.size() == kBlockSize) Hand(std::move(filling_));
  }
}

void SignatureStream::Hand(Block block) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return inFlight_ < kMaximumInFlight; });
  queued_.push_back(std::move(block));
  ++inFlight_;
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  filling_.clear();
  filling_.reserve(kBlockSize);
  changed_.notify_all();
}

void SignatureStream::Drain() {
  if (!filling_.empty()) Hand(std::move(filling_));
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return inFlight_ == 0; });
}

void SignatureStream::HashBlocks() {
  // Hashing may lag behind the download (Finish waits for it): it takes the
  // time the download and the server leave, and never theirs.
  platform::LowerCurrentThreadPriority();
  std::unique_lock<std::mutex> guard(lock_);
  while (true) {
    changed_.wait(guard, [this] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, and nothing left
    Block block = std::move(queued_.front());
    queued_.pop_front();
    guard.unlock();
    std::vector<Block> done = Consume(std::move(block));
    guard.lock();
    for (Block& old : done) spare_.push_back(std::move(old));
    --inFlight_;
    changed_.notify_all();
  }
}

std::vector<SignatureStream::Block> SignatureStream::Consume(Block block) {
  const std::uint8_t* data = block.data();
  std::size_t length = block.size();
  recent_.push_back({size_, std::move(block)});
  while (length > 0) {
    // Up to the next snapshot, so that each lands exactly on its offset.
    const std::size_t take = std::min<std::uint64_t>(length, kSnapshotInterval - size_ % kSnapshotInterval);
    EVP_DigestUpdate(running_->digest, data, take);
    size_ += take;
    data += take;
    length -= take;
    if (size_ % kSnapshotInterval == 0) {
      Snapshot& slot = *snapshots_[(size_ / kSnapshotInterval) % kSnapshots];
      EVP_MD_CTX_copy_ex(slot.digest, running_->digest);
      slot.offset = size_;
    }
  }
  // Blocks that end more than kKept bytes back are not needed any more.
  std::vector<Block> done;
  while (!recent_.empty() && size_ - (recent_.front().start + recent_.front().bytes.size()) >= kKept) {
    done.push_back(std::move(recent_.front().bytes));
    recent_.pop_front();
  }
  return done;
}

const SignatureStream::Snapshot* SignatureStream::SnapshotAtOrBefore(std::uint64_t offset) const {
  const std::uint64_t wanted = offset - offset % kSnapshotInterval;
  const Snapshot& slot = *snapshots_[(wanted / kSnapshotInterval) % kSnapshots];
  return slot.offset == wanted ? &slot : nullptr;
}

bool SignatureStream::Recent(std::uint64_t offset, std::size_t length, std::string& out) const {
  if (offset + length > size_ || recent_.empty() || offset < recent_.front().start) return false;
  out.clear();
  out.reserve(length);
  for (const KeptBlock& kept : recent_) {
    const std::uint64_t end = kept.start + kept.bytes.size();
    if (end <= offset || out.size() == length) continue;
    const std::uint64_t from = offset + out.size();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - from, length - out.size()));
    out.append(reinterpret_cast<const char*>(kept.bytes.data() + (from - kept.start)), n);
  }
  return out.size() == length;
}

TrustVerdict SignatureStream::Finish(const SignatureTrust& trust, const platform::File& file) {
  Drain();
  struct ClearErrors {
    ~ClearErrors() { ERR_clear_error(); }
  } clearErrors;
  std::string tail;
  const std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kTailSize));
  Recent(size_ - tailLength, tailLength, tail);
  const SignatureLocation location = LocateSignature(size_, tail);
  if (location.layout == SignatureLayout::Unsigned) return {kTrustNoSignature, kTrustNoSignature};
  if (location.layout == SignatureLayout::Malformed) return {kTrustNoSignature, kTrustSubjectFormUnknown};

  std::string signature;
  const Snapshot* start = SnapshotAtOrBefore(location.contentLength);
  std::string rest;
  if (!start || !Recent(location.contentLength, static_cast<std::size_t>(location.signatureLength), signature) ||
      !Recent(start->offset, static_cast<std::size_t>(location.contentLength - start->offset), rest)) {
    return CheckEmbeddedSignature(file, trust);  // not reached: the window holds them
  }
  if (!SignersUseSha256(signature)) return CheckEmbeddedSignature(file, trust);

  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> content(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_MD_CTX_copy_ex(content.get(), start->digest);
  EVP_DigestUpdate(content.get(), rest.data(), rest.size());
  return CheckSignedContent(signature, trust,
                            [&](CMS_ContentInfo* cms, X509_STORE*) { return ContentMatches(cms, content.get()); });
}

}  // namespace trust
