#include "platform/last_error.h"

#include <cerrno>

namespace platform {
namespace {
thread_local std::uint32_t lastError = 0;
}

std::uint32_t GetLastError() { return lastError; }
void SetLastError(std::uint32_t code) { lastError = code; }

std::uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: case ENOTDIR: return kErrorFileNotFound;
    case EACCES: case EPERM: case EROFS: return kErrorAccessDenied;
    case EEXIST: return 183;     // already exists
    case ENOSPC: return 112;     // disk full
    case EINVAL: return 87;      // invalid parameter
    case ENOMEM: return 8;       // not enough memory
    case EBUSY: case EAGAIN: return 32;  // sharing violation
    default: return 31;          // general failure
  }
}

}  // namespace platform
