// The signature check of a package while its bytes stream past (as they are
// written to its file): the content is hashed as it arrives, the tail that
// may be the signature is held back, and the verdict is the one the check
// of a finished file gives for exactly these bytes, without reading the
// file again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trust/signature_verification.h"

namespace trust {

class SignatureStream {
 public:
  SignatureStream();
  ~SignatureStream();
  SignatureStream(const SignatureStream&) = delete;
  SignatureStream& operator=(const SignatureStream&) = delete;

  // The next bytes of the file.
  void Update(const std::uint8_t* data, std::size_t length);
  std::uint64_t size() const { return size_; }

  // The verdict about the bytes seen. A signer whose digest is not SHA-256
  // cannot be checked from the stream: then `fallbackPath` (the file that
  // holds the same bytes) is checked as a whole.
  TrustVerdict Finish(const SignatureTrust& trust, const std::string& fallbackPath);

 private:
  struct Snapshot;
  const Snapshot* SnapshotAtOrBefore(std::uint64_t offset) const;
  bool Recent(std::uint64_t offset, std::size_t length, std::string& out) const;

  std::uint64_t size_ = 0;
  // The last bytes (a ring of kWindow bytes ending at size_).
  std::vector<std::uint8_t> ring_;
  // The digest state every kSnapshotInterval bytes within the ring.
  std::vector<std::unique_ptr<Snapshot>> snapshots_;
  std::unique_ptr<Snapshot> running_;
};

}  // namespace trust
