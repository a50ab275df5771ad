#include "platform/named_mutex.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/temp_folder.h"
#include "platform/text.h"

namespace platform {
namespace {

// Where the lock file may live, best first.
std::vector<std::string> LockFolders() {
  std::vector<std::string> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') folders.push_back(std::string(runtime) + "/");
  if (const std::string temp = ToUtf8(GetTempDirectory()); !temp.empty()) folders.push_back(temp);
  return folders;
}

}  // namespace

struct NamedMutex::Held {
  File file;  // closing it releases the lock
};

NamedMutex::NamedMutex(const std::wstring& name) : name_(ToUtf8(name)) {
  for (char& c : name_) {
    if (c == '/') c = '_';
  }
}

NamedMutex::~NamedMutex() = default;

NamedMutex::Result NamedMutex::TryAcquire() {
  if (held_) return Result::Acquired;
  for (const std::string& folder : LockFolders()) {
    const std::string path = folder + name_ + ".lock";
    File file = OpenFile(path, kOpenRead | kOpenWrite | kOpenCreate | kOpenNoFollow, 0600);
    if (!file.valid()) continue;  // a folder we cannot use: try the next
    if (!file.TryLockExclusive()) {
      // Only a lock that another process holds means "already running".
      if (GetLastError() == kErrorSharingViolation) return Result::HeldElsewhere;
      continue;
    }
    path_ = path;
    held_ = std::make_unique<Held>(Held{std::move(file)});
    return Result::Acquired;
  }
  return Result::Unavailable;
}

}  // namespace platform
