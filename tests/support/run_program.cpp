#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/temp_env.h"

extern char** environ;

namespace testing_support {

ProgramResult RunSetupProgram(const std::vector<std::string>& arguments) {
  return RunProgram(NEBRIX_SETUP_BINARY, arguments);
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  char outPattern[] = "/tmp/nebrix-out-XXXXXX";
  char errPattern[] = "/tmp/nebrix-err-XXXXXX";
  const int outFd = ::mkstemp(outPattern);
  const int errFd = ::mkstemp(errPattern);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  ::close(errFd);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");

  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPattern);
  result.err = ReadFile(errPattern);
  ::unlink(outPattern);
  ::unlink(errPattern);
  return result;
}

int StartSetupProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {NEBRIX_SETUP_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

}  // namespace testing_support
