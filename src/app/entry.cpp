/*
 * Runs one setup process. An unsupported system gets message 1260 and exit code 1 before anything
 * is logged. Otherwise a setup log is opened when a log directory exists, and RunSetup runs. When
 * RunSetup sets noSendTelemetry, events are only saved. Otherwise a nonzero result is counted as a
 * failed run before the send step.
 */
#include "app/entry.h"

#include <memory>

#include "app/run_setup.h"
#include "app/run_steps.h"
#include "app/telemetry_step.h"
#include "diag/log_directory.h"
#include "diag_core/logger.h"
#include "diag_core/setup_log.h"
#include "platform/message_box.h"
#include "strings/localized_strings.h"
#include "sys/product.h"
#include "sys/windows_version.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace app {

int ProcessEntry(const std::vector<std::wstring>& arguments, const std::wstring& commandLineTail,
                 const Services& services) {
  if (!sys::IsSupportedSystem()) return RefuseUnsupportedSystem();

  // With an empty log directory no setup log is installed, and the run goes on without one.
  if (const std::wstring folder = diag::GetLogDirectory(); !folder.empty()) {
    auto log = std::make_shared<diag::Logger>(folder + L"NebrixDiskSetup");
    log->Write(L"NebrixDiskSetup (Version %d) started: [%s]", sys::kBuildNumber, commandLineTail);
    diag::SetSetupLog(std::move(log));
  }

  bool noSendTelemetry = false;
  const int result = RunSetup(arguments, noSendTelemetry, services);

  if (noSendTelemetry) {
    telemetry::SaveEvents();
  } else {
    if (result != 0) telemetry::CountEvent(telemetry::activity::kRunFailed);
    RunTelemetrySendStep(services.ClickCounter());
  }
  return result;
}

int RefuseUnsupportedSystem() {
  platform::ShowMessageBox(strings::LoadString(1260), strings::LoadString(1120), {platform::MessageIcon::Error});
  return 1;
}

}  // namespace app
