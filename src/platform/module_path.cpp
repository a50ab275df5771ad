/*
 * Converts the image path of this process, found by its own id, to UTF-8.
 */
#include "platform/module_path.h"

#include "platform/process.h"
#include "platform/text.h"

namespace platform {

std::string GetOwnExecutablePath() { return ToUtf8(ProcessImagePath(CurrentProcessId())); }

}  // namespace platform
