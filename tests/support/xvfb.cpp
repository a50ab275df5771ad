/*
 * Runs a private Xvfb server for one test and drives windows on it through xdotool and Xlib. The
 * constructor spawns the server with -displayfd and reads back the display number it reports
 * through a pipe. The destructor resumes, terminates and reaps the server, so the display string
 * is usable only while the object lives. The free functions all take that display string:
 * NewestWindowOf polls for a process's windows, KeysTo types into the window found, and
 * RequestClose takes a window id in the decimal form NewestWindowOf returns.
 */
#include "support/xvfb.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

Xvfb::Xvfb(int width, int height, int dpi) {
  int ready[2];
  // A failed pipe leaves pid_ at -1 and display_ empty, so the destructor and Signal do nothing.
  if (::pipe(ready) != 0) return;
  const std::string fd = std::to_string(ready[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-dpi", std::to_string(dpi),
                                   "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = pid;
  ::close(ready[1]);
  std::string number;
  char c;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  // For example, "99\n" gives ":99"; if nothing was read, display_ stays empty but pid_ is still
  // set, so the process is still stopped.
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGCONT);  // a stopped server cannot end
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

void Xvfb::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int XdoTool(const std::string& display, const std::string& arguments) {
  const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // -1 when the shell did not exit normally, for example when a signal killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NewestWindowOf(const std::string& display, int pid, int seconds) {
  // Polls every 100 ms, so seconds * 10 tries; 10 seconds gives 100 tries plus the time xdotool
  // takes, and 0 seconds returns "" at once.
  for (int tries = 0; tries < seconds * 10; ++tries) {
    const std::string command =
        "DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(pid) + " . 2>/dev/null";
    unsigned long newest = 0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char line[64];
      while (std::fgets(line, sizeof line, pipe)) newest = std::max(newest, std::strtoul(line, nullptr, 10));
      ::pclose(pipe);
    }
    if (newest != 0) return std::to_string(newest);
    ::usleep(100'000);
  }
  return {};
}

int KeysTo(const std::string& display, int pid, const std::string& keys) {
  const std::string window = NewestWindowOf(display, pid);
  if (window.empty()) return -1;
  // --sync waits until the focus has moved, so the keys do not reach another window.
  return XdoTool(display, "windowfocus --sync " + window + " key " + keys);
}

int RequestClose(const std::string& display, const std::string& window) {
  if (window.empty()) return -1;
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return -1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(connection, event.xclient.window, False, NoEventMask, &event);
  // Closing the connection also flushes it, which is what actually delivers the queued event.
  XCloseDisplay(connection);
  return sent != 0 ? 0 : -1;
}

}  // namespace testing_support
