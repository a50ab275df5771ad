// Creating processes from a Windows command line: split into argv by the
// Windows rules, then started with posix_spawn (or, to run as another user,
// fork and exec after dropping to that user's ids).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace launch {

// Another user's identity and session environment, borrowed from one of
// their processes.
struct UserIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::vector<std::string> environment;  // NAME=value
};

// Starts the command line. Returns the pid, or 0 with errno set.
pid_t SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment = nullptr);

// Starts the command line as `user` (needs root). Returns the pid, or 0
// with errno set.
pid_t SpawnAsUser(const std::wstring& commandLine, const UserIdentity& user);

// Waits for a child; its exit code, or -1 when it ended by a signal or the
// wait failed.
std::int32_t WaitForExitCode(pid_t pid);

// The identity of a running process from /proc, with only the session
// variables of its environment that a desktop program needs; nothing when
// it cannot be read.
std::optional<UserIdentity> ReadProcessIdentity(pid_t pid);

}  // namespace launch
