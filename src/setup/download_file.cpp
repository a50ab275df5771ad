/*
 * Holds a download's target open, counting its bytes in size_ from what it already held, so that a
 * transfer resumes at the end. Append grows both the file and the count, ReadBack replays the
 * first size_ bytes, and Restart empties both. KeepOthersOut sets the guard that Untouched and
 * RenewGuard query, and the lock recorded in locked_ is released by the destructor or by
 * TakeForStart.
 */
#include "setup/download_file.h"

#include <algorithm>
#include <stdexcept>
#include <vector>
#include <string_view>

namespace setup {

// Nobody else may write, rename or delete the package while it is held,
// where the system allows saying so (Windows).
DownloadFile::DownloadFile(const std::string& path)
    : file_(platform::OpenFile(path,
                               platform::kOpenRead | platform::kOpenWrite | platform::kOpenCreate |
                                   platform::kOpenNoFollow | platform::kOpenDenyOthersChanges,
                               0700)) {
  // Anything but an open regular file whose position reached its end is closed, so valid() turns
  // false and size_ stays 0.
  const auto info = file_.valid() ? file_.Info() : std::nullopt;
  if (!info || !info->regular || !file_.SeekToEnd()) {
    file_.Close();
    return;
  }
  size_ = info->size;
}

DownloadFile::~DownloadFile() {
  if (locked_ != 0) file_.UnlockRange(locked_);
}

bool DownloadFile::Restart() {
  if (!file_.Truncate(0)) return false;
  size_ = 0;
  return true;
}

void DownloadFile::LockLength(std::uint64_t length) {
  // A zero length is never locked, so a locked_ of 0 tells the destructor and TakeForStart that
  // there is no lock.
  if (length != 0 && file_.LockRange(length)) locked_ = length;
}

bool DownloadFile::ReadBack(const std::function<void(const std::uint8_t*, std::size_t)>& consume) const {
  std::vector<std::uint8_t> block(1 << 20);
  for (std::uint64_t offset = 0; offset < size_;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size_ - offset));
    // Short reads are fine. A read of 0 or an error, as when the file became shorter than size_,
    // gives false.
    const long long n = file_.ReadSomeAt(offset, block.data(), want);
    if (n <= 0) return false;
    consume(block.data(), static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

void DownloadFile::Append(const std::uint8_t* data, std::size_t length) {
  if (!file_.WriteAll(std::string_view(reinterpret_cast<const char*>(data), length))) {
    throw std::runtime_error("cannot write the downloaded file");
  }
  size_ += length;
  // Called for its effect: a program that opened the file is let in and touched_ is set.
  Untouched();  // lets a program that wants in go on at once
}

void DownloadFile::KeepOthersOut() {
  guarded_ = file_.KeepOthersOut() == platform::File::Exclusivity::Kept;
  touched_ = false;
}

bool DownloadFile::Untouched() {
  if (!guarded_ || touched_) return false;
  if (file_.OthersKeptOut()) return true;
  file_.LetOthersIn();
  touched_ = true;
  return false;
}

bool DownloadFile::RenewGuard() {
  file_.LetOthersIn();
  const auto exclusivity = file_.KeepOthersOut();
  guarded_ = exclusivity == platform::File::Exclusivity::Kept;
  touched_ = false;
  return exclusivity != platform::File::Exclusivity::SharedAlready;
}

platform::File DownloadFile::TakeForStart() {
  if (locked_ != 0) file_.UnlockRange(locked_);
  locked_ = 0;
  guarded_ = false;
  return platform::ReopenToStart(std::move(file_));
}

}  // namespace setup
