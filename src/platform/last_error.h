// The thread's last error, in the Windows code space, set by the platform
// stand-ins where a Windows call would have set it.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorCancelled = 1223;

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The Windows code for an errno value (ENOENT 2, EACCES 5, ...).
std::uint32_t ErrorFromErrno(int error);

}  // namespace platform
