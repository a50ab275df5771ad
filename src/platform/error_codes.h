// The error codes of the Windows code space that the stand-ins set as the
// last error, with their message texts: one table for every layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorGeneralFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorHandleEof = 38;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorNotFound = 1168;
inline constexpr std::uint32_t kErrorCancelled = 1223;
inline constexpr std::uint32_t kErrorNotAllAssigned = 1300;
inline constexpr std::uint32_t kErrorPrivilegeNotHeld = 1314;

// WinHTTP's codes, which the HTTP client's messages carry.
inline constexpr std::uint32_t kErrorHttpTimeout = 12002;
inline constexpr std::uint32_t kErrorHttpInternal = 12004;
inline constexpr std::uint32_t kErrorHttpInvalidUrl = 12005;
inline constexpr std::uint32_t kErrorHttpNameNotResolved = 12007;
inline constexpr std::uint32_t kErrorHttpOperationCancelled = 12017;
inline constexpr std::uint32_t kErrorHttpIncorrectHandleState = 12019;
inline constexpr std::uint32_t kErrorHttpCannotConnect = 12029;
inline constexpr std::uint32_t kErrorHttpConnectionError = 12030;
inline constexpr std::uint32_t kErrorHttpRedirectFailed = 12156;
inline constexpr std::uint32_t kErrorHttpSecureFailure = 12175;

// The system's message for a code, ending in CR LF as the system gives it;
// empty for a code without a known message. (Linux: the messages of the
// codes the stand-ins set; Windows: the system's own, FormatMessageW.)
std::wstring ErrorMessage(std::uint32_t code);

}  // namespace platform
