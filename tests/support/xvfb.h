// A virtual display for one test: an Xvfb server of its own, gone with the
// object.
#pragma once

#include <string>

namespace testing_support {

class Xvfb {
 public:
  // Starts the server (width x height x 24 bits, `dpi` pixels per inch).
  explicit Xvfb(int width = 1280, int height = 1024, int dpi = 96);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }
  // Sends the server a signal (SIGSTOP, SIGCONT, SIGKILL ...).
  void Signal(int signal) const;

 private:
  int pid_ = -1;
  std::string display_;
};

// Runs xdotool with the arguments on `display`; its exit code.
int XdoTool(const std::string& display, const std::string& arguments);

// The newest visible window of a process (the highest window id), "" when
// none shows within `seconds`.
std::string NewestWindowOf(const std::string& display, int pid, int seconds = 10);

// Focuses the newest window of the process and types the keys there.
int KeysTo(const std::string& display, int pid, const std::string& keys);

// Asks a window to close, as its close button does (the WM_DELETE_WINDOW
// message of the window's protocols); 0 when the request was sent.
int RequestClose(const std::string& display, const std::string& window);

}  // namespace testing_support
