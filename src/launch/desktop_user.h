// Starting a program as the user of a desktop process: borrowing that
// user's token (identity), else asking the user's desktop shell to start it.
#pragma once

#include <cstdint>
#include <string>

namespace launch {

// Starts the program as the user of `userPid`; with kLaunchWait returns its
// exit code. Throws LauncherSLException when both ways fail (the reasons
// go to the setup log).
std::int32_t StartUsingPid(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                           std::uint32_t flags);

}  // namespace launch
