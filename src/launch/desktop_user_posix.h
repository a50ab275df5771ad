// The two routes of StartUsingPid on Linux.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "platform/process.h"

namespace launch {

// The identity route. `privileged`: whether this process may take another
// user's identity (root). Failure texts go to `errors`. Returns the pid of
// the child, or 0.
platform::ProcessId RunAsProcessUser(const std::wstring& commandLine, std::uint32_t userPid, bool privileged,
                                     std::wostringstream& errors);

// The session route: the program is started in the user's session; the new
// process is found by comparing process lists. Returns false on failure;
// `pid` is 0 when the process was not found (or not wanted).
bool RunProcessAsExplorerUser(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                              bool wantProcess, platform::ProcessId& pid, bool& ownChild,
                              std::wostringstream& errors);

}  // namespace launch
