#include "platform/gui_session.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>

namespace platform {
namespace {

// The application object: nothing of its own but to keep running while no
// window is open yet (the wizard opens its window after the start).
class SetupApp : public wxApp {
 public:
  bool OnInit() override {
    SetExitOnFrameDelete(false);
    return true;
  }
};

bool& Started() {
  static bool started = false;
  return started;
}

}  // namespace

bool DisplayConfigured() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool StartGui() {
  if (Started()) return true;
  if (!DisplayConfigured()) return false;
  static int argc = 1;
  static char name[] = "NebrixDiskSetup";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new SetupApp);
  if (!wxEntryStart(argc, argv)) return false;  // the display cannot be opened
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return false;
  }
  // Toolkit messages go to standard error, never to a dialog of their own.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  Started() = true;
  return true;
}

bool GuiRunning() { return Started(); }

void RunGuiLoop() {
  if (Started()) wxTheApp->OnRun();
}

void QuitGuiLoop() {
  if (Started()) wxTheApp->ExitMainLoop();
}

}  // namespace platform
