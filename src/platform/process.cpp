/*
 * A process counts as new only when its pid and parent pair is absent from the earlier list, so a
 * pid reused under another parent is new; paths are compared lowercased.
 */
#include "platform/process.h"

#include "platform/text.h"

namespace platform {

ProcessId FindNewProcess(const std::vector<ProcessEntry>& before, const std::vector<ProcessEntry>& after,
                         const std::wstring& path) {
  for (const ProcessEntry& candidate : after) {
    bool existed = false;
    for (const ProcessEntry& old : before) {
      existed = existed || (old.pid == candidate.pid && old.parentPid == candidate.parentPid);
    }
    // The executable path is read only for processes that are new.
    if (!existed && ToLower(ProcessImagePath(candidate.pid)) == ToLower(path)) return candidate.pid;
  }
  return 0;
}

}  // namespace platform
