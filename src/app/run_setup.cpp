/*
 * Performs one run of the setup program from the parsed command line. RunSetup installs the crash
 * handlers, records the parent browser and hands over to ParseAndRun, turning every exception into
 * exit code 1 with a telemetry count. ParseAndRun parses and walks the options, ending early for
 * an invalid line or a handled value option, and otherwise passes an installation id to
 * RunSetupKind. RunSetupKind picks the run: client start, client restart, silent setup, or the
 * wizard under a per-session single-instance guard.
 */
#include "app/run_setup.h"

#include "app/client_start.h"
#include "app/options.h"
#include "app/parent_browser.h"
#include "app/run_steps.h"
#include "diag_core/setup_log.h"
#include "launch/launcher_exceptions.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/last_error.h"
#include "platform/named_mutex.h"
#include "sys/client_ids.h"
#include "sys/registry.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace app {
namespace {

namespace activity = telemetry::activity;

std::wstring TodayLocalDate() {
  const platform::LocalDateTime now = platform::LocalNow();
  // Month and day are zero-padded to two digits, so the text sorts as a string in date order.
  return platform::Format(L"%d-%02d-%02d", now.year, now.month, now.day);
}

void UpdateMachineState(const CommandLineOptions& options) {
  // The mode is ORed into the stored global state, so bits set by earlier runs stay and are never
  // cleared here.
  if (const std::int32_t mode = WizardHideMode(options); mode != 0) {
    std::uint32_t state = 0;
    sys::GetGlobalState(state);
    sys::SetGlobalState(state | static_cast<std::uint32_t>(mode));
  }
  // An absent "dstr" and one given with an empty value both remove the temporary update channel.
  if (options.dstr && !options.dstr->empty()) {
    sys::SetTempUpdateChannel(*options.dstr);
    // Only the exact lower-case "browser" records the setup source; other channel names only set
    // the channel.
    if (*options.dstr == L"browser") {
      sys::SetProductString(L"SetupDDate", TodayLocalDate());
      sys::SetProductString(L"SetupSrc", L"Nebrix.Browser");
      sys::DeleteProductValue(L"SetupID");
    }
  } else {
    sys::DeleteTempUpdateChannel();
  }
}

int RunWizard(const setup::SetupParams& params, const Services& services) {
  // The guard lives until the function returns, so the lock is held for the whole dialog.
  platform::NamedMutex guard(WizardMutexName());
  switch (guard.TryAcquire()) {
    case platform::NamedMutex::Result::HeldElsewhere:
      // Exit code 2 means another wizard in this session holds the guard.
      return 2;
    case platform::NamedMutex::Result::Unavailable:
      // No folder can hold the lock file: better a wizard without the guard
      // than a refusal that says nothing.
      diag::Log(L"The single-instance guard is not available; the wizard runs without it.");
      break;
    case platform::NamedMutex::Result::Acquired:
      break;
  }
  return steps::RunWizardDialog(params, services);
}

int RunSetupKind(const CommandLineOptions& options, const std::wstring& installationId, const Services& services) {
  // startDisk is checked before retranslate, and both return before the machine state is touched,
  // so neither run changes the stored state or counts a setup.
  if (options.startDisk) return RunClientStart(options, services);
  if (options.retranslate) {
    return StartClient({options.token, options.nolicence, /*exit=*/true, false, false, false});
  }

  UpdateMachineState(options);
  const setup::SetupParams params = MakeSetupParams(options, installationId);
  telemetry::CountEvent(activity::kSetupBegins);
  if (options.upgrade) telemetry::CountEvent(activity::kUpgrade);
  if (options.silent) {
    telemetry::CountEvent(activity::kSilentRun);
    const int result = steps::RunSilentSetup(params, services);
    if (result != 0) telemetry::CountEvent(activity::kLauncherFailed);
    return result;
  }
  try {
    return RunWizard(params, services);
  } catch (...) {
    // Exceptions thrown by the wizard stop here, so they never reach the launcher handlers in
    // RunSetup.
    return 1;  // the wizard reports its own failures
  }
}

// Parses, then performs the run the options choose. Exceptions pass to the
// caller's ladder.
int ParseAndRun(const std::vector<std::wstring>& arguments, bool& noSendTelemetry, const Services& services) {
  CommandLineOptions options;
  CommandLineParser parser(arguments, [](std::wstring_view) {});
  RegisterOptions(parser, options,
                  [&services](const std::wstring& zipName) { return steps::SendErrorReport(zipName, services); });
  parser.Parse();
  // The flags are known now, also when a value option ends the run.
  noSendTelemetry = options.nosendtelemetry;
  if (!parser.valid()) return 1;
  const CommandLineParser::WalkResult walk = parser.WalkValueOptions();
  // Checked again because a value option can make the command line invalid during the walk.
  if (!parser.valid()) return 1;
  if (walk.handled) return walk.result;

  // A size of one means only the program path, that is, no arguments at all.
  if (arguments.size() <= 1) {
    if (!steps::ReadSetupTag().key.empty()) telemetry::CountEvent(activity::kTagWithKey);
  }
  // A given "iid" wins even when it is empty; otherwise the stored client id is used.
  const std::wstring installationId = options.iid ? *options.iid : sys::GetClientUid();
  return RunSetupKind(options, installationId, services);
}

}  // namespace

// The same fixed name gives one guard for each login session.
std::wstring WizardMutexName() { return sys::MakeSessionName(L"EB73A3BC-D90F-4935-9FD9-62B371BF0A82", true); }

int RunSetup(const std::vector<std::wstring>& arguments, bool& noSendTelemetry, const Services& services) {
  // The handlers are installed before anything else, so a crash while parsing or running is
  // caught.
  steps::InstallCrashHandlers(services.ClickCounter().host);
  // Done before parsing, so the browser is recorded whatever the command line holds, even when it
  // is invalid.
  RememberParentBrowser();
  try {
    return ParseAndRun(arguments, noSendTelemetry, services);
  } catch (const launch::LauncherSLException&) {
    telemetry::CountEvent(activity::kLauncherSecondaryLogon);
    diag::Log(L"RunSetup exception: LauncherSLException");
  } catch (const launch::LauncherUACException&) {
    // A cancelled elevation prompt is counted apart from other launcher failures, judged by the
    // thread's last error.
    telemetry::CountEvent(platform::GetLastError() == platform::kErrorCancelled ? activity::kLauncherUacCancelled
                                                                                : activity::kLauncherFailed);
    diag::Log(L"RunSetup exception: LauncherUACException");
  } catch (const launch::LauncherException&) {
    telemetry::CountEvent(activity::kLauncherFailed);
    diag::Log(L"RunSetup exception: LauncherException");
  } catch (...) {
    diag::Log(L"RunSetup exception: other exception");
  }
  return 1;
}

}  // namespace app
