// Runs the real NebrixDiskSetup binary and collects what it printed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Runs a program with the given arguments in the current environment.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments);

// Runs NebrixDiskSetup.
ProgramResult RunSetupProgram(const std::vector<std::string>& arguments);

// Starts NebrixDiskSetup without waiting (standard streams to /dev/null);
// its process id. The caller waits for it (waitpid).
int StartSetupProgram(const std::vector<std::string>& arguments);

// A program that runs while the test talks to it: its standard output is
// read line by line; it is killed when the object goes before it ended.
class RunningProgram {
 public:
  RunningProgram(const std::string& path, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The next line of its output (without the line feed); nothing when none
  // came within `timeout` or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Waits at most `timeout` for the program to end; its exit code, or
  // nothing when it still runs (or ended by a signal).
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int output_ = -1;
  std::string buffer_;
  bool ended_ = false;
};

}  // namespace testing_support
