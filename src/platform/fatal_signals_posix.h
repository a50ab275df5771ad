// The last resort of a failing process: fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) end in one handler on an alternate stack, which
// writes a core file of the process, runs a follow-up copy of the program
// and waits for it, then lets the process die of the signal without a
// second dump by the system.
#pragma once

#include <string>

#include "platform/crash_settings.h"
#include "platform/crash_stack.h"

namespace platform {

// Installs the handlers (once per process; later calls replace the
// settings) and the calling thread's alternate stack.
void InstallFatalSignalHandlers(const CrashSettings& settings);

}  // namespace platform
