// The process handles Windows files of the platform hand over to each other.
#pragma once

#include "platform/process.h"

namespace platform {

// Keeps a started process's handle (a HANDLE) until WaitForExitCode takes
// it, so that its exit code can be read after it ended.
void KeepProcessHandle(ProcessId pid, void* process);

}  // namespace platform
