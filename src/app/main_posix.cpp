// NebrixDiskSetup: the web setup of the Nebrix.Disk desktop client.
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
#include "platform/text.h"

int main(int argc, char** argv) {
  std::optional<app::Services> services;
  try {
    services = app::MakeServices(app::LoadServiceConfig());
  } catch (const app::ServiceConfigError& e) {
    std::fprintf(stderr, "NebrixDiskSetup: %s\n", e.what());
    return 1;
  }
  // A copy started by the crash handler of a failed run asks about the report.
  if (const auto followUp = diag::RunCrashFollowUp(services->config.clickHost)) return *followUp;

  std::vector<std::wstring> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(platform::FromUtf8(argv[i]));
  const std::wstring tail =
      platform::JoinCommandLine(std::vector<std::wstring>(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end()));

  const int result = app::ProcessEntry(arguments, tail, *services);
  diag::SetSetupLog(nullptr);  // flushes and closes the log before exit
  return result;
}
