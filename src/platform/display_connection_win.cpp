#include "platform/display_connection.h"

namespace platform {

// A Windows desktop always answers its own programs.
bool DisplayAnswers(std::chrono::milliseconds) { return true; }

}  // namespace platform
