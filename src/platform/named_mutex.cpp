/*
 * Implements a named mutex as an exclusive flock on a file named after the mutex. The file lives
 * in XDG_RUNTIME_DIR when that is absolute, and in the temporary folder otherwise.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/temp_folder.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/";
  return ToUtf8(GetTempDirectory());
}

}  // namespace

NamedMutex::NamedMutex(const std::wstring& name) {
  const std::string folder = LockFolder();
  if (folder.empty()) return;
  std::string file = ToUtf8(name);
  for (char& c : file) {
    // Slashes become underscores so the name stays a single file inside the folder: "a/b" locks
    // "a_b.lock".
    if (c == '/') c = '_';
  }
  path_ = folder + file + ".lock";
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

// Does not wait: returns false at once when another descriptor holds the lock or the file could
// not be opened.
bool NamedMutex::TryAcquire() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

}  // namespace platform
