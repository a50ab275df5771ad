#include "setup/run_folder.h"

#include "platform/clock.h"
#include "platform/text.h"

namespace setup {
namespace {

constexpr char kRunPrefix[] = "run-";

// An exclusive lock of a folder (or file), waited for a little: the shared
// folder's lock is only ever held for a moment.
platform::File LockWithin(const std::string& path, int tries) {
  platform::File file = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoFollow);
  if (!file.valid()) return {};
  for (int i = 0; i < tries; ++i) {
    if (file.TryLockExclusive()) return file;
    platform::SleepFor(std::chrono::milliseconds(10));
  }
  return {};
}

// A run folder whose lock we could take: its run is gone. Its files go, and
// then the folder (which stays when anything else is in it).
void RemoveAbandoned(const std::string& folder) {
  const platform::File lock = LockWithin(folder, 1);
  if (!lock.valid()) return;  // a run that lives
  if (const auto names = platform::ListDirectory(folder)) {
    for (const std::string& name : *names) platform::RemoveFile(folder + "/" + name);
  }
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
        if (name.rfind(kRunPrefix, 0) == 0) RemoveAbandoned(shared + name);
      }
    }
  }
  const std::string folder = platform::CreateUniqueDirectory(shared + kRunPrefix);
  if (folder.empty()) return;
  lock_ = LockWithin(folder, 1);
  path_ = platform::FromUtf8(folder) + L"/";
}

}  // namespace setup
