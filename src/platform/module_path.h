// The path of this program's own executable file.
#pragma once

#include <string>

namespace platform {

// The absolute path of the running executable (Windows: the module's file
// name; Linux: /proc/self/exe), or empty when it cannot be read.
std::string GetOwnExecutablePath();

}  // namespace platform
