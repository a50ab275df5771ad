// Every runtime failure ends in the unhandled-exception filter, which
// writes the dump; the terminate handler raises its access violation too.
#include <exception>

#include "diag/crash_handler.h"
#include "platform/unhandled_exceptions_win.h"

namespace diag {

void InstallCrashHandlers() {
  platform::InstallUnhandledExceptionHandlers(CrashSettingsOfThisProcess());
  std::set_terminate(platform::RaiseCrash);
}

}  // namespace diag
