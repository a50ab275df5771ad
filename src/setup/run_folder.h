// The folder a setup run downloads its package into, inside the folder all
// runs share: it is locked for as long as the run lives, so that the next
// run can tell the folders of runs that were killed (and would otherwise
// keep their package, up to gigabytes, for ever) and remove them.
#pragma once

#include <string>

#include "platform/file.h"

namespace setup {

class RunFolder {
 public:
  // First removes the folders of runs whose lock nobody holds, then makes
  // this run's folder ("run-" and six random characters, 0700) inside
  // `parent` and locks it. path() is empty when the folder could not be made.
  explicit RunFolder(const std::wstring& parent);
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Ends with the separator; empty when there is no folder.
  const std::wstring& path() const { return path_; }

  // At the run's end: lets the lock go and removes its file (Windows keeps
  // it inside the folder, held open), then the folder, which stays when
  // anything else is still in it.
  void Remove();

  // The folder all runs share, when no run uses it any more: its lock's
  // file (which a run holds open only while it makes its own folder), then
  // the folder, which stays while another run's folder is in it.
  static void RemoveSharedIfUnused(const std::wstring& parent);

 private:
  platform::File lock_;  // the folder's lock (platform::TryLockFolder)
  std::wstring path_;
};

}  // namespace setup
