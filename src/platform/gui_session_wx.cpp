#include "platform/gui_session.h"

#include <X11/Xlib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdlib>
#include <utility>

#include "platform/display_connection.h"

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

// A display that does not answer its connection's first request within
// this long counts as no display.
constexpr std::chrono::seconds kDisplayAnswerLimit{5};

std::function<void()>& DisplayLostHandler() {
  static std::function<void()> handler;
  return handler;
}

// The X library calls this when the connection to the display breaks; it
// must not return (the library would end the process itself).
int OnDisplayConnectionLost(Display*) {
  static bool running = false;
  if (!running && DisplayLostHandler()) {
    running = true;
    DisplayLostHandler()();
  }
  ::_exit(1);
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
  if (!DisplayConfigured() || !DisplayAnswers(kDisplayAnswerLimit)) return false;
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
  // The toolkit's own handler ends the process at once, with nothing tidied.
  if (wxGetDisplayInfo().type == wxDisplayX11) XSetIOErrorHandler(OnDisplayConnectionLost);
  return true;
}

void SetDisplayLostHandler(std::function<void()> handler) { DisplayLostHandler() = std::move(handler); }

bool GuiRunning() { return Started(); }

void RunGuiLoop() {
  if (Started()) wxTheApp->OnRun();
}

void QuitGuiLoop() {
  if (Started()) wxTheApp->ExitMainLoop();
}

}  // namespace platform
