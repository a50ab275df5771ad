// The bodies of the run steps whose subsystems this build does not have
// yet. Each answers as its step answers when it fails.
#include "app/run_steps.h"

#include "launch/launcher_exceptions.h"

namespace app::steps {

void InstallCrashHandlers() {}

setup::SetupTag ReadSetupTag() { return {}; }

bool SendErrorReport(const std::wstring&) { return false; }

int RunSilentSetup(const setup::SetupParams&) { return 1; }

int RunWizardDialog(const setup::SetupParams&) { return 1; }

std::wstring ExchangeKeyForToken(const std::string&, std::uint32_t&) { return {}; }

int StartClientProcess(const std::wstring&, const std::wstring&, bool) {
  throw launch::LauncherException(L"CreateProcessW failed with error %d", 50);  // not supported
}

}  // namespace app::steps
