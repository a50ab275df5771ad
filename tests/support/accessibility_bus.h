// The accessibility bus of a desktop session, for one test: a session bus,
// an AT-SPI bus and the registry of the applications on it, all the test's
// own and gone with the object. Programs started while it
// lives find them through the test's environment and show their windows to
// screen readers there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_env.h"

namespace testing_support {

class AccessibilityBus {
 public:
  explicit AccessibilityBus(TempEnv& env);
  ~AccessibilityBus();

  bool ready() const { return registry_ != nullptr; }

  // Runs tests/support/atspi_reader.py with `arguments`: its output and
  // exit code.
  ProgramResult Read(const std::vector<std::string>& arguments) const;

 private:
  // All our own children, so that nothing of them outlives the test (the
  // system's bus launcher would leave its bus behind when killed, and the
  // registry the bus starts itself does not start on a bus of a test's).
  std::unique_ptr<RunningProgram> session_;
  std::unique_ptr<RunningProgram> accessibility_;
  std::unique_ptr<RunningProgram> registry_;
};

}  // namespace testing_support
