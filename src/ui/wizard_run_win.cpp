// The wizard of an interactive run on Windows: the common controls and
// GDI+ started, the screen's resolution read once, the migration question,
// the wizard window and its message loop until the window is gone.
#include <windows.h>
#include <commctrl.h>


#include "diag_core/setup_log.h"
#include "platform/com_apartment_win.h"
#include "ui/forced_resolution.h"
#include "ui/layout.h"
#include "ui/setup_dialog_win.h"
#include "ui/wizard_run.h"

namespace ui {
namespace {

// The screen's resolution, read once, unless a test forces another.
void ReadScreenResolution() {
  if (const auto forced = ForcedResolution()) {
    Layout::SetScreenResolution({*forced, *forced});
    return;
  }
  const HDC screen = ::GetDC(nullptr);
  const int x = ::GetDeviceCaps(screen, LOGPIXELSX), y = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  if (x > 0 && y > 0) Layout::SetScreenResolution({x, y});
}

}  // namespace

int RunWizard(const setup::SetupParams& params, WizardOptions options, const std::function<bool()>& confirmMigration) {
  // The window's thread is a single-threaded apartment, for the shell and
  // the controls it hosts.
  const platform::ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  ReadScreenResolution();
  if (confirmMigration && !confirmMigration()) return 0;
  int result = 1;
  options.onClosed = [&result](int exitCode) {
    result = exitCode;
    ::PostQuitMessage(0);
  };
  SetupDialog wizard(params, std::move(options));
  if (!wizard.Create()) {
    // No desktop to show it on (a service's session, or Wine without a display).
    diag::Log(L"The setup wizard's window could not be created (error %u).", ::GetLastError());
    return 1;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The dialog manager gives the wizard Tab, Enter (Finish) and Escape
    // (window() is null once the window is gone).
    if (wizard.window() && ::IsDialogMessageW(wizard.window(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return result;
}

}  // namespace ui
