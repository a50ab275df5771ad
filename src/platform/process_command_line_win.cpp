/*
 * Windows keeps the process's command line as one string, so it is returned unchanged.
 */
#include <windows.h>

#include "platform/command_line.h"

namespace platform {

std::wstring ProcessCommandLine() { return ::GetCommandLineW(); }

}  // namespace platform
