// The wizard of an interactive run: the toolkit started on the main thread,
// the migration question, the wizard, and the toolkit's loop until the
// wizard is gone.
#pragma once

#include <functional>

#include "setup/setup_params.h"
#include "ui/setup_dialog.h"

namespace ui {

// The one line written when no display can be opened.
inline constexpr char kNoDisplayMessage[] =
    "NebrixDiskSetup: no display is available for the setup wizard; \"-silent\" sets up without it.\n";

// Shows the wizard and returns the exit code of the engine's worker (0 when
// the installer was started). Without a display: kNoDisplayMessage on
// standard error and 1. `confirmMigration` runs before the wizard appears;
// when it answers false the run ends with 0 and no wizard.
int RunWizard(const setup::SetupParams& params, WizardOptions options, const std::function<bool()>& confirmMigration);

}  // namespace ui
