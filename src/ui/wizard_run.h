// The wizard of an interactive run: the toolkit started on the main thread,
// the migration question, the wizard, and the toolkit's loop until the
// wizard is gone.
#pragma once

#include <functional>

#include "setup/setup_params.h"
#include "setup/setup_manager.h"

namespace ui {

// What the wizard is given besides the run's parameters.
struct WizardOptions {
  setup::SetupOptions engine;  // the engine's servers, trust and seams
  std::wstring clickHost;      // for the links, opened through the click counter
  std::wstring language;       // empty: the interface language
  // Called when the window is gone, with the worker's exit code.
  std::function<void(int exitCode)> onClosed;
};

// The one line written when no display can be opened.
inline constexpr char kNoDisplayMessage[] =
    "NebrixDiskSetup: no display is available for the setup wizard; \"-silent\" sets up without it.\n";

// Shows the wizard and returns the exit code of the engine's worker (0 when
// the installer was started). Without a display: kNoDisplayMessage on
// standard error and 1. `confirmMigration` runs before the wizard appears;
// when it answers false the run ends with 0 and no wizard.
int RunWizard(const setup::SetupParams& params, WizardOptions options, const std::function<bool()>& confirmMigration);

}  // namespace ui
