// Processes: starting a program from a Windows command line (on Linux split
// into argv by the Windows rules), waiting for it, and the process list. A
// started program inherits only standard input, output and error: no
// descriptor or handle of ours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class File;
using ProcessId = int;

// Starts the command line; `environment` replaces ours when given. Returns
// the process id, or 0 with the last error set.
ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment = nullptr);

// Starts the program in `image` (a File from ReopenToStart), found at
// `path`, with `commandLine` (whose first argument names it). What runs is
// the file the descriptor holds, whatever the path names by then (Linux:
// executed from the descriptor; Windows: by path, once the path is seen to
// name that file, which the descriptor keeps from being renamed or
// replaced). 0 with the last error set when it could not be started.
ProcessId SpawnImage(const File& image, const std::wstring& path, const std::wstring& commandLine);

// Waits for a child; its exit code, or -1 when it ended by a signal or the
// wait failed.
std::int32_t WaitForExitCode(ProcessId pid);

// A child nobody will wait for: what the system keeps for it here is let
// go (Windows: its process handle; Linux: it is reaped when it ends, not
// left a zombie until this program exits).
void ForgetProcess(ProcessId pid);

// Whether a process with this id exists (ours or anybody's).
bool ProcessExists(ProcessId pid);

// Waits until a process that is not our child is gone (it cannot be
// reaped, so its exit code cannot be read).
void WaitUntilGone(ProcessId pid);

ProcessId CurrentProcessId();
ProcessId ParentProcessId();

struct ProcessEntry {
  ProcessId pid = 0;
  ProcessId parentPid = 0;
};

// The processes running now.
std::vector<ProcessEntry> EnumerateProcesses();

// The executable of a process (Windows: QueryFullProcessImageNameW; Linux:
// /proc/PID/exe); empty when unreadable.
std::wstring ProcessImagePath(ProcessId pid);

// The first process of `after` that is not in `before` (same pid and
// parent) and whose executable is `path` (ignoring letter case); 0 when none.
ProcessId FindNewProcess(const std::vector<ProcessEntry>& before, const std::vector<ProcessEntry>& after,
                         const std::wstring& path);

}  // namespace platform
