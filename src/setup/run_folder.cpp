#include "setup/run_folder.h"

#include "platform/clock.h"
#include "platform/path.h"
#include "platform/text.h"

namespace setup {
namespace {

constexpr wchar_t kRunPrefix[] = L"run-";

// A folder's exclusive lock, waited for a little: the shared folder's lock
// is only ever held for a moment.
platform::File LockWithin(const std::string& folder, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (platform::File lock = platform::TryLockFolder(folder); lock.valid()) return lock;
    if (i + 1 < tries) platform::SleepFor(std::chrono::milliseconds(10));
  }
  return {};
}

// A run folder whose lock we could take: its run is gone. Its files go, and
// then the folder (which stays when anything else is in it). A link (a
// junction on Windows) is never a run's folder: what it points at stays.
void RemoveAbandoned(const std::string& folder) {
  const auto info = platform::StatPath(folder, /*followLinks=*/false);
  if (!info || !info->directory || info->link) return;
  platform::File lock = LockWithin(folder, 1);
  if (!lock.valid()) return;  // a run that lives
  const std::string lockFile = platform::FolderLockFile(folder);
  if (const auto names = platform::ListDirectory(folder)) {
    for (const std::string& name : *names) {
      const std::string path = platform::ToUtf8(platform::JoinPath(platform::FromUtf8(folder), platform::FromUtf8(name)));
      if (path != lockFile) platform::RemoveFile(path);
    }
  }
  lock = platform::File();
  if (!lockFile.empty()) platform::RemoveFile(lockFile);
  platform::RemoveDirectory(folder);
}

}  // namespace

RunFolder::RunFolder(const std::wstring& parent) {
  const std::string shared = platform::ToUtf8(parent);
  // While the shared folder is locked, no run is between making its folder
  // and locking it, so a folder without a lock is really abandoned.
  const platform::File sharedLock = LockWithin(shared, 200);
  if (sharedLock.valid()) {
    if (const auto names = platform::ListDirectory(shared)) {
      for (const std::string& name : *names) {
        if (platform::FromUtf8(name).rfind(kRunPrefix, 0) == 0) {
          RemoveAbandoned(platform::ToUtf8(platform::JoinPath(parent, platform::FromUtf8(name))));
        }
      }
    }
  }
  const std::string folder = platform::CreateUniqueDirectory(platform::ToUtf8(platform::JoinPath(parent, kRunPrefix)));
  if (folder.empty()) return;
  lock_ = LockWithin(folder, 1);
  path_ = platform::WithTrailingSeparator(platform::FromUtf8(folder));
}

void RunFolder::Remove() {
  if (path_.empty()) return;
  const std::string folder = platform::ToUtf8(path_);
  lock_ = platform::File();
  if (const std::string lockFile = platform::FolderLockFile(folder); !lockFile.empty()) {
    platform::RemoveFile(lockFile);
  }
  platform::RemoveDirectory(folder);
}

void RunFolder::RemoveSharedIfUnused(const std::wstring& parent) {
  const std::string shared = platform::ToUtf8(parent);
  if (const std::string lockFile = platform::FolderLockFile(shared); !lockFile.empty()) {
    platform::RemoveFile(lockFile);  // fails while a run holds it
  }
  platform::RemoveDirectory(shared);
}

}  // namespace setup
