// Starting a program as another user on Linux: that user's identity and
// session environment, borrowed from one of their processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

// Another user's identity and session environment, borrowed from one of
// their processes.
struct UserIdentity {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::vector<std::uint32_t> groups;
  std::vector<std::string> environment;  // NAME=value
};

// Starts the command line as `user` (needs root), in the user's home
// folder. Returns the process id, or 0 with the last error set.
ProcessId SpawnAsUser(const std::wstring& commandLine, const UserIdentity& user);

// The identity of a running process, with only the session variables of
// its environment that a desktop program needs; nothing when unreadable.
std::optional<UserIdentity> ReadProcessIdentity(ProcessId pid);

// The login name of a user id; empty when unknown.
std::wstring UserName(std::uint32_t uid);

}  // namespace platform
