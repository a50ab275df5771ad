/*
 * Reads and removes this process's environment variables through the wide Windows calls,
 * converting between UTF-8 and UTF-16.
 */
#include <windows.h>

#include "platform/env.h"
#include "platform/text.h"

namespace platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wide = FromUtf8(name);
  // With no buffer, the call gives the size needed, terminator included.
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  ::SetLastError(ERROR_SUCCESS);  // an empty value also gives 0
  const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // Only ERROR_ENVVAR_NOT_FOUND means missing; a 0 with success is an empty value.
  if (length == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  // The returned length excludes the terminator, so the resize drops it.
  value.resize(length);
  return ToUtf8(value);
}

void RemoveEnvironmentVariable(const char* name) { ::SetEnvironmentVariableW(FromUtf8(name).c_str(), nullptr); }

}  // namespace platform
