// The Windows build before its wizard (Win32 dialogs) is wired in: the run
// says so in the setup log and ends with 1; "-silent" sets up without it.
#include "diag_core/setup_log.h"
#include "ui/wizard_run.h"

namespace ui {

int RunWizard(const setup::SetupParams&, WizardOptions, const std::function<bool()>&) {
  diag::Log(L"The setup wizard is not part of this build yet; \"-silent\" sets up without it.");
  return 1;
}

}  // namespace ui
