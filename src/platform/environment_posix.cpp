/*
 * Reads and removes this process's environment variables with getenv and unsetenv; a missing
 * variable reads as nothing.
 */
#include <cstdlib>

#include "platform/env.h"

namespace platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void RemoveEnvironmentVariable(const char* name) { ::unsetenv(name); }

}  // namespace platform
