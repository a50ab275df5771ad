// Runs the real NebrixDiskSetup binary and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally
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

}  // namespace testing_support
