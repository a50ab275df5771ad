// The run steps, each handing over to its subsystem.
#include "app/run_steps.h"

#include "auth/oauth_exchange.h"
#include "diag/crash_handler.h"
#include "diag/report_upload.h"
#include "launch/launcher.h"
#include "setup/setup_manager.h"
#include "sys/migration.h"
#include "ui/migration_question.h"
#include "ui/wizard_run.h"

namespace app::steps {

// The host is set first, so the handlers already have it once they are active.
void InstallCrashHandlers(const std::wstring& clickHost) {
  diag::SetCrashReportHost(clickHost);
  diag::InstallCrashHandlers();
}

setup::SetupTag ReadSetupTag() { return setup::ReadOwnSetupTag().value_or(setup::SetupTag{}); }

bool SendErrorReport(const std::wstring& zipName, const Services& services) {
  std::wstring resultUrl;
  // The upload's result address is not used; only whether it was sent counts.
  return diag::SendReportWithZipName(L"", zipName, resultUrl, services.ReportServer());
}

int RunSilentSetup(const setup::SetupParams& params, const Services& services) {
  setup::SetupManager manager(nullptr, params, /*silent=*/true, services.SetupOptions());
  if (!manager.Start()) return 1;  // no worker, no setup: a failed run
  // A worker that ends without a result counts as a failed run, 1.
  return static_cast<int>(manager.Wait().value_or(1));
}

int RunWizardDialog(const setup::SetupParams& params, const Services& services) {
  ui::WizardOptions options;
  options.engine = services.SetupOptions();
  options.clickHost = services.config.clickHost;
  return ui::RunWizard(params, std::move(options), ConfirmMigration);
}

bool ConfirmMigration() {
  // Short-circuits, so the question is shown only when a confirmation is needed and the wizard
  // goes on only on "continue".
  return !sys::IsMigrationConfirmationNeeded() || ui::AskMigrationConfirmation() == ui::kMigrationContinue;
}

std::wstring ExchangeKeyForToken(const std::string& key, std::uint32_t& state, const Services& services) {
  // The state passes through the exchange's signed type and is converted back to unsigned
  // afterwards.
  std::int32_t exchangeState = static_cast<std::int32_t>(state);
  std::wstring token = auth::ExchangeAuthorizationCode(key, exchangeState, services.OAuthServer());
  state = static_cast<std::uint32_t>(exchangeState);
  return token;
}

int StartClientProcess(const std::wstring& path, const std::wstring& arguments, bool wait) {
  // The wait flag is set only with `wait`; otherwise the flag word is 0 and the launcher's result
  // is returned as it comes.
  return launch::MakeLauncher(0)->Start(path, arguments, wait ? std::uint32_t{launch::kLaunchWait} : 0u);
}

}  // namespace app::steps
