// The last resort of a failing Windows process: an unhandled structured
// exception, and every failure the runtime reports (abort, terminate, a
// pure virtual call, an invalid parameter, which raise an access violation
// of their own), end in one top-level filter. One failing thread at a time,
// it starts a follow-up copy of the program and waits for it; the copy
// writes the full-memory minidump of the failing process with dbghelp (a
// process that dumps itself can stall on a lock one of its stopped threads
// holds), then the log line and the question. The process then ends
// without the system's error dialog.
#pragma once

#include "platform/crash_settings.h"

namespace platform {

// Installs the handlers (once per process; later calls replace the settings).
void InstallUnhandledExceptionHandlers(const CrashSettings& settings);

// Raises the access violation that brings a runtime failure to the filter;
// never returns.
[[noreturn]] void RaiseCrash();

}  // namespace platform
