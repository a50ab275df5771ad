// A named single-instance guard: on Windows a named mutex of the session's
// namespace; on Linux an exclusive lock on a file named after the mutex in
// $XDG_RUNTIME_DIR (else the private temporary folder). Either goes with the
// process, so a crashed holder never blocks the next start.
#pragma once

#include <memory>
#include <string>

namespace platform {

class NamedMutex {
 public:
  enum class Result {
    Acquired,     // this process holds the guard
    HeldElsewhere,  // another process holds it
    Unavailable,  // no lock file could be opened anywhere: there is no guard
  };

  explicit NamedMutex(const std::wstring& name);
  ~NamedMutex();  // lets the guard go, if this object holds it
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes the lock without waiting. The lock file is looked for in the
  // runtime folder, then in the private temporary folder.
  Result TryAcquire();

  // The lock file in use (empty when none could be opened).
  const std::string& path() const { return path_; }

 private:
  // The system's hold on the guard, of each system's own kind
  // (named_mutex_posix.cpp, named_mutex_win.cpp); null while not held.
  struct Held;
  std::string name_;
  std::string path_;
  std::unique_ptr<Held> held_;
};

}  // namespace platform
