// The Windows build's crash handling before the dump writer (dbghelp) is
// wired in: the system's own error reporting stays off, so that a failure
// ends the process at once instead of holding it in a dialog.
#include <windows.h>

#include "diag/crash_handler.h"

namespace diag {

void InstallCrashHandlers() { ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); }

std::optional<int> RunCrashFollowUp(const std::wstring&) { return std::nullopt; }

}  // namespace diag
