#include "sys/file_locker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>

namespace sys {
namespace {

constexpr int kAttempts = 5;
constexpr std::chrono::milliseconds kPause{2000};
// During a pause the lock is looked at again this often, so that a lock
// released by a short-lived holder is taken at once rather than seconds later.
constexpr std::chrono::milliseconds kSlice{50};

// Opens and locks the file without waiting. A holder deletes the file before
// it lets go, so a lock won on a file that is no longer at the path is
// worthless: the next holder would lock a new file. Returns -1 on failure.
int TryLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat held {};
  struct stat named {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
      held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Throws boost::thread_interrupted when the calling thread is interrupted.
void InterruptibleSleep(std::chrono::milliseconds duration) {
  boost::this_thread::sleep_for(boost::chrono::milliseconds(duration.count()));
}

}  // namespace

file_locker::~file_locker() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

std::shared_ptr<file_locker> MakeFileLocker(const std::string& dataFile, const LockPause& pause) {
  const std::string lockPath = dataFile + ".lock";
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    int fd = TryLock(lockPath);
    for (auto paused = std::chrono::milliseconds(0); fd < 0 && attempt < kAttempts && paused < kPause;
         paused += kSlice) {
      pause ? pause(kSlice) : InterruptibleSleep(kSlice);
      fd = TryLock(lockPath);
    }
    if (fd >= 0) return std::make_shared<file_locker>(lockPath, fd);
  }
  return nullptr;
}

}  // namespace sys
