// A named single-instance guard: an exclusive lock on a file named after the
// mutex in $XDG_RUNTIME_DIR (else the private temporary folder). The lock
// goes with the process, so a crashed holder never blocks the next start.
#pragma once

#include <string>

namespace platform {

class NamedMutex {
 public:
  explicit NamedMutex(const std::wstring& name);
  ~NamedMutex();  // releases the lock if held and closes the file

  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes the lock without waiting; false when another holder has it or
  // the lock file cannot be opened.
  bool TryAcquire();

  // The lock file, for tests and diagnostics.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform
