// The signature check of a package while its bytes stream past (as they are
// written to its file): the content is hashed as it arrives, on a thread of
// its own so that hashing and downloading use two cores, the tail that may
// be the signature is held back, and the verdict is the one the check of a
// finished file gives for exactly these bytes, without reading the file
// again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "trust/signature_verification.h"

namespace trust {

class SignatureStream {
 public:
  SignatureStream();
  ~SignatureStream();
  SignatureStream(const SignatureStream&) = delete;
  SignatureStream& operator=(const SignatureStream&) = delete;

  // The next bytes of the file. Copies them and returns; waits only when
  // the hashing thread is several blocks behind.
  void Update(const std::uint8_t* data, std::size_t length);

  // The verdict about the bytes seen. A signer whose digest is not SHA-256
  // cannot be checked from the stream: then `file` (open, holding the same
  // bytes) is checked as a whole, read through it.
  TrustVerdict Finish(const SignatureTrust& trust, const platform::File& file);

 private:
  struct Snapshot;
  using Block = std::vector<std::uint8_t>;

  struct KeptBlock {
    std::uint64_t start = 0;
    Block bytes;
  };

  void HashBlocks();  // the hashing thread
  // Hashes a block and keeps it while it may hold the signature; returns
  // the blocks no longer needed.
  std::vector<Block> Consume(Block block);
  void Hand(Block block);  // to the hashing thread
  void Drain();            // waits until every block handed over is hashed
  const Snapshot* SnapshotAtOrBefore(std::uint64_t offset) const;
  bool Recent(std::uint64_t offset, std::size_t length, std::string& out) const;

  // Filled by Update, handed over when full.
  Block filling_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Block> queued_;    // guarded by lock_
  std::vector<Block> spare_;    // guarded by lock_: emptied blocks for reuse
  std::size_t inFlight_ = 0;    // guarded by lock_: blocks queued or being hashed
  bool stopping_ = false;       // guarded by lock_
  std::thread hasher_;

  // The hashing thread's state (read by Finish once drained).
  std::uint64_t size_ = 0;
  // The blocks that hold the last bytes, oldest first.
  std::deque<KeptBlock> recent_;
  // The digest state every kSnapshotInterval bytes within the ring.
  std::vector<std::unique_ptr<Snapshot>> snapshots_;
  std::unique_ptr<Snapshot> running_;
};

}  // namespace trust
