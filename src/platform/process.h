// Processes: starting a program from a Windows command line (split into
// argv by the Windows rules), as another user, waiting for it, and the
// process list read from /proc. A started program inherits only standard
// input, output and error: every other descriptor of ours is closed in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using ProcessId = int;

// Another user's identity and session environment, borrowed from one of
// their processes.
struct UserIdentity {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::vector<std::uint32_t> groups;
  std::vector<std::string> environment;  // NAME=value
};

// Starts the command line; `environment` replaces ours when given. Returns
// the process id, or 0 with the last error set.
ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment = nullptr);

// Starts the command line as `user` (needs root), in the user's home
// folder. Returns the process id, or 0 with the last error set.
ProcessId SpawnAsUser(const std::wstring& commandLine, const UserIdentity& user);

// Waits for a child; its exit code, or -1 when it ended by a signal or the
// wait failed.
std::int32_t WaitForExitCode(ProcessId pid);

// Whether a process with this id exists (ours or anybody's).
bool ProcessExists(ProcessId pid);

// Waits until a process that is not our child is gone (it cannot be
// reaped, so its exit code cannot be read).
void WaitUntilGone(ProcessId pid);

ProcessId CurrentProcessId();
ProcessId ParentProcessId();

// The identity of a running process, with only the session variables of
// its environment that a desktop program needs; nothing when unreadable.
std::optional<UserIdentity> ReadProcessIdentity(ProcessId pid);

// The login name of a user id; empty when unknown.
std::wstring UserName(std::uint32_t uid);

struct ProcessEntry {
  ProcessId pid = 0;
  ProcessId parentPid = 0;
};

// The processes running now.
std::vector<ProcessEntry> EnumerateProcesses();

// The executable of a process (its /proc/PID/exe); empty when unreadable.
std::wstring ProcessImagePath(ProcessId pid);

// The first process of `after` that is not in `before` (same pid and
// parent) and whose executable is `path` (ignoring letter case); 0 when none.
ProcessId FindNewProcess(const std::vector<ProcessEntry>& before, const std::vector<ProcessEntry>& after,
                         const std::wstring& path);

}  // namespace platform
