#include <windows.h>

#include "platform/last_error.h"

namespace platform {

// The system's own last error of the thread, which every Windows call sets.
std::uint32_t GetLastError() { return ::GetLastError(); }
void SetLastError(std::uint32_t code) { ::SetLastError(code); }

}  // namespace platform
