#include <exception>

#include "diag/crash_handler.h"
#include "platform/fatal_signals_posix.h"

namespace diag {
namespace {

// Every runtime failure ends like a fatal signal: abort raises SIGABRT,
// whose handler writes the dump. Replacing the default handler also keeps
// the runtime's own message off the screen.
[[noreturn]] void CrashTrap() { std::abort(); }

}  // namespace

void InstallCrashHandlers() {
  platform::InstallFatalSignalHandlers(CrashSettingsOfThisProcess());
  std::set_terminate(CrashTrap);
}

}  // namespace diag
