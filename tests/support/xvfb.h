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

 private:
  int pid_ = -1;
  std::string display_;
};

// Runs xdotool with the arguments on `display`; its exit code.
int XdoTool(const std::string& display, const std::string& arguments);

}  // namespace testing_support
