/*
 * Gives the English message text for a Windows-space error code that the platform layer sets on
 * Linux, from a fixed table searched in order. Each text ends in CR LF, and a code without an
 * entry gives an empty string.
 */
#include "platform/error_codes.h"

namespace platform {

std::wstring ErrorMessage(std::uint32_t code) {
  // The table holds views into string literals, so nothing is built until a match is copied out;
  // kErrorSuccess, 0, also has a text here.
  static constexpr struct {
    std::uint32_t code;
    std::wstring_view text;
  } kMessages[] = {
      {kErrorSuccess, L"The operation completed successfully.\r\n"},
      {kErrorFileNotFound, L"The system cannot find the file specified.\r\n"},
      {kErrorAccessDenied, L"Access is denied.\r\n"},
      {kErrorNotEnoughMemory, L"Not enough memory resources are available to process this command.\r\n"},
      {kErrorInvalidData, L"The data is invalid.\r\n"},
      {kErrorGeneralFailure, L"A device attached to the system is not functioning.\r\n"},
      {kErrorSharingViolation, L"The process cannot access the file because it is being used by another process.\r\n"},
      {kErrorInvalidParameter, L"The parameter is incorrect.\r\n"},
      {kErrorDiskFull, L"There is not enough space on the disk.\r\n"},
      {kErrorAlreadyExists, L"Cannot create a file when that file already exists.\r\n"},
      {kErrorCancelled, L"The operation was canceled by the user.\r\n"},
      {kErrorPrivilegeNotHeld, L"A required privilege is not held by the client.\r\n"},
      {kErrorHttpTimeout, L"The operation timed out\r\n"},
      {kErrorHttpNameNotResolved, L"The server name or address could not be resolved\r\n"},
      {kErrorHttpOperationCancelled, L"The operation has been canceled\r\n"},
      {kErrorHttpCannotConnect, L"A connection with the server could not be established\r\n"},
      {kErrorHttpConnectionError, L"The connection with the server was terminated abnormally\r\n"},
      {kErrorHttpSecureFailure, L"A security error occurred\r\n"},
  };
  // A linear search over the entries: for example, 5 matches kErrorAccessDenied, while
  // kErrorHandleEof (38) and kErrorNotFound (1168) have no entry and fall through.
  for (const auto& m : kMessages) {
    if (m.code == code) return std::wstring(m.text);
  }
  // Empty means no known message, and callers must allow for it.
  return {};
}

}  // namespace platform
