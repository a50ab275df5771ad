// The steps of the runs that other subsystems carry out. The entry sequence
// and RunSetup call only these, so each subsystem plugs in at one place.
#pragma once

#include <cstdint>
#include <string>

#include "app/services.h"
#include "setup/setup_params.h"
#include "setup/setup_tag.h"

namespace app::steps {

// Fatal signals and std::terminate end in the crash handler.
void InstallCrashHandlers(const std::wstring& clickHost);

// The setup tag of this program's own file; empty fields when there is none.
setup::SetupTag ReadSetupTag();

// Packs and uploads the error report; true when it was sent.
bool SendErrorReport(const std::wstring& zipName, const Services& services);

// Runs setup without the wizard on the engine's worker thread and waits for
// it: 0 when the installer was launched, else 1.
int RunSilentSetup(const setup::SetupParams& params, const Services& services);

// The wizard once the single-instance guard is held: the migration check,
// then the dialog and its message loop. Returns the wizard's result code.
int RunWizardDialog(const setup::SetupParams& params, const Services& services);

// The migration check before the wizard: true when the wizard may go on.
bool ConfirmMigration();

// Exchanges the tag's key for a sign-in token; `state` receives the
// exchange state. Returns the token, empty when none came back.
std::wstring ExchangeKeyForToken(const std::string& key, std::uint32_t& state, const Services& services);

// Starts the client (plain route, hidden window); with `wait`, waits and
// returns its exit code, else 0. Throws launch::LauncherException.
int StartClientProcess(const std::wstring& path, const std::wstring& arguments, bool wait);

}  // namespace app::steps
