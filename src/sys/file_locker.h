// A lock file that brackets every read-modify-write of a shared data file:
// "<data file>.lock", exclusively locked while the locker lives, so that an
// elevated and a desktop-user instance never rewrite the file at once.
#pragma once

#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/file.h"

namespace sys {

class file_locker {
 public:
  file_locker(std::string path, platform::File file) : path_(std::move(path)), file_(std::move(file)) {}
  // Deletes the lock file, then releases the lock (errors ignored).
  ~file_locker();
  file_locker(const file_locker&) = delete;
  file_locker& operator=(const file_locker&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform::File file_;
};

// Takes the lock of `dataFile` ("<dataFile>.lock"): five attempts with a
// pause of 2 seconds after each failed one (during which the lock is looked
// at again every 50 ms; the pauses are the environment's, so an interrupted
// thread gives up at once). Empty when the lock was not taken within about
// 8 seconds (held by another process, or the lock file cannot be created).
std::shared_ptr<file_locker> MakeFileLocker(const std::string& dataFile, platform::Env& env = platform::DefaultEnv());

}  // namespace sys
