// NebrixDiskSetup.exe: the web setup of the Nebrix.Disk desktop client.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/service_config.h"
#include "app/services.h"
#include "diag/crash_handler.h"
#include "diag_core/setup_log.h"
#include "platform/command_line.h"
#include "platform/dll_search_win.h"

int main() {
  // First of all: no DLL from the program's folder (the browser's download
  // folder) from here on.
  if (!platform::RestrictDllSearchToSystem()) return app::RefuseUnsupportedSystem();

  std::optional<app::Services> services;
  try {
    services = app::MakeServices(app::LoadServiceConfig());
  } catch (const app::ServiceConfigError& e) {
    std::fprintf(stderr, "NebrixDiskSetup: %s\n", e.what());
    return 1;
  }
  if (const auto followUp = diag::RunCrashFollowUp(services->config.clickHost)) return *followUp;

  // The command line as the system gave it, split by its own rules; the
  // arguments' text as it was written.
  const std::wstring commandLine = platform::ProcessCommandLine();
  const int result = app::ProcessEntry(platform::SplitCommandLine(commandLine),
                                       platform::CommandLineArguments(commandLine), *services);
  diag::SetSetupLog(nullptr);  // flushes and closes the log before exit
  return result;
}
