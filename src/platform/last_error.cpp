/*
 * Maps errno values onto the Windows error codes, folding related values together (ENOTDIR reads
 * as file not found, EAGAIN as a sharing violation) and anything unlisted into a general failure.
 */
#include "platform/last_error.h"

#include <cerrno>

namespace platform {
std::uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0: return kErrorSuccess;
    case ENOENT: case ENOTDIR: return kErrorFileNotFound;
    case EACCES: case EPERM: case EROFS: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    case ENOSPC: return kErrorDiskFull;
    case EINVAL: return kErrorInvalidParameter;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EBUSY: case EAGAIN: return kErrorSharingViolation;
    default: return kErrorGeneralFailure;
  }
}

}  // namespace platform
