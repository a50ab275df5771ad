#include "sys/file_locker.h"

#include <chrono>

namespace sys {
namespace {

constexpr int kAttempts = 5;
constexpr std::chrono::milliseconds kPause{2000};
// During a pause the lock is looked at again this often, so that a lock
// released by a short-lived holder is taken at once rather than seconds later.
constexpr std::chrono::milliseconds kSlice{50};

// Opens and locks the file without waiting. A holder deletes the file before
// it lets go, so a lock won on a file that is no longer at the path is
// worthless: the next holder would lock a new file.
platform::File TryLock(const std::string& path) {
  platform::File file = platform::OpenFile(
      path, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate | platform::kOpenNoFollow, 0600);
  if (!file.valid() || !file.TryLockExclusive()) return {};
  const auto held = file.Info();
  const auto named = platform::StatPath(path);
  if (!held || !named || held->inode != named->inode || held->device != named->device) return {};
  return file;
}

}  // namespace

file_locker::~file_locker() {
  platform::RemoveFile(path_);
  file_.Close();
}

std::shared_ptr<file_locker> MakeFileLocker(const std::string& dataFile, platform::Env& env) {
  const std::string lockPath = dataFile + ".lock";
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    platform::File file = TryLock(lockPath);
    for (auto paused = std::chrono::milliseconds(0); !file.valid() && attempt < kAttempts && paused < kPause;
         paused += kSlice) {
      env.SleepFor(kSlice);
      file = TryLock(lockPath);
    }
    if (file.valid()) return std::make_shared<file_locker>(lockPath, std::move(file));
  }
  return nullptr;
}

}  // namespace sys
