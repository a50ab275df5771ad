// Lists of running processes read from /proc, and finding a process that
// appeared between two of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace launch {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parentPid = 0;
};

std::vector<ProcessEntry> EnumerateProcesses();

// The executable of a process (/proc/PID/exe); empty when unreadable.
std::wstring ProcessImagePath(pid_t pid);

// The first process of `after` that is not in `before` (same pid and parent)
// and whose executable is `path` (ignoring letter case); 0 when none.
pid_t FindNewProcess(const std::vector<ProcessEntry>& before, const std::vector<ProcessEntry>& after,
                     const std::wstring& path);

}  // namespace launch
