// The thread's last error, in the Windows code space (error_codes.h), set
// by the platform stand-ins where a Windows call would have set it.
#pragma once

#include <cstdint>

#include "platform/error_codes.h"

namespace platform {

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The Windows code for an errno value (ENOENT 2, EACCES 5, ...).
std::uint32_t ErrorFromErrno(int error);

}  // namespace platform
