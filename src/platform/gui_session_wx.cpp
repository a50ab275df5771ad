#include "platform/gui_session.h"

#include <X11/Xlib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
// The toolkit's start connects again, with no deadline of its own: a
// display that answered the check and then went silent would hold it.
constexpr std::chrono::seconds kToolkitStartLimit{15};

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

// Ends the process as a lost display does when the toolkit's start has not
// come back in time; Done() before then lets it go.
class StartWatch {
 public:
  StartWatch()
      : thread_([this] {
          std::unique_lock<std::mutex> guard(lock_);
          if (done_.wait_for(guard, kToolkitStartLimit, [this] { return finished_; })) return;
          guard.unlock();
          if (DisplayLostHandler()) DisplayLostHandler()();
          ::_exit(1);
        }) {}
  ~StartWatch() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// The toolkit is kept to the X display (GDK_BACKEND) while it starts, when
// the Wayland display did not answer; the setting goes again, so that the
// programs we start choose for themselves.
class BackendChoice {
 public:
  explicit BackendChoice(AnsweringDisplay display) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (display != AnsweringDisplay::X11 || wayland == nullptr || *wayland == '\0') return;
    if (const char* previous = std::getenv("GDK_BACKEND")) previous_ = previous;
    ::setenv("GDK_BACKEND", "x11", 1);
    set_ = true;
  }
  ~BackendChoice() {
    if (!set_) return;
    if (previous_) {
      ::setenv("GDK_BACKEND", previous_->c_str(), 1);
    } else {
      ::unsetenv("GDK_BACKEND");
    }
  }

 private:
  bool set_ = false;
  std::optional<std::string> previous_;
};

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
  const AnsweringDisplay display = FindAnsweringDisplay(kDisplayAnswerLimit);
  if (display == AnsweringDisplay::Neither) return false;
  static int argc = 1;
  static char name[] = "NebrixDiskSetup";
  static char* argv[] = {name, nullptr};
  wxApp::SetInstance(new SetupApp);
  bool opened = false;
  {
    const StartWatch watch;
    const BackendChoice backend(display);
    opened = wxEntryStart(argc, argv);
  }
  if (!opened) return false;  // the display cannot be opened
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
