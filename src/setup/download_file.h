// The file a download writes into: it owns the open file, the range locked
// against other writers while a body is read, and the count of the bytes
// it holds (the progress of the download).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"

namespace setup {

class DownloadFile {
 public:
  // Opens (creating when missing, never through a link) the target for
  // writing at its end. valid() tells whether that worked.
  explicit DownloadFile(const std::string& path);
  ~DownloadFile();  // unlocks and closes
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool valid() const { return file_.valid(); }

  // The bytes the file holds now.
  std::uint64_t size() const { return size_; }

  // Empties the file (a server that ignored the range); false on failure.
  bool Restart();

  // Locks [0, length) against other writers until the file is closed.
  void LockLength(std::uint64_t length);

  // Passes what the file holds, from its start, to `consume` in blocks;
  // false when it cannot be read back whole.
  bool ReadBack(const std::function<void(const std::uint8_t*, std::size_t)>& consume) const;

  // Appends a block; throws std::runtime_error when the file cannot take it
  // (the read of the body then fails like a broken transfer).
  void Append(const std::uint8_t* data, std::size_t length);

  // A package must be exactly the bytes it was checked as: from now on,
  // another program that opens or truncates the file is noticed (and let
  // in at once, so that it does not wait).
  void KeepOthersOut();
  // Whether KeepOthersOut (or RenewGuard) got the guard.
  bool Guarded() const { return guarded_; }
  // Whether the file is known to be ours alone since KeepOthersOut: false
  // once another program opened it, or when the system cannot tell.
  bool Untouched();
  // Takes the guard anew after it was broken: true when nobody else holds
  // the file open now, or when the system cannot tell (then Untouched stays
  // false, and whoever relies on the file reads it again).
  bool RenewGuard();

  const platform::File& file() const { return file_; }

  // The checked package, handed over to be started: the descriptor to
  // start it from (platform::ReopenToStart), invalid when another program
  // holds it open to write or changed it. The file is closed here.
  platform::File TakeForStart();

 private:
  platform::File file_;
  std::uint64_t size_ = 0;
  std::uint64_t locked_ = 0;
  bool guarded_ = false;  // the guard was kept
  bool touched_ = false;  // and someone broke it since
};

}  // namespace setup
