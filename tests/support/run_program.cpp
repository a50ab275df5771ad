/*
 * Launches child programs for tests with posix_spawn, in three forms. RunProgram runs a child to
 * completion, with stdout and stderr captured through temporary files. StartSetupProgram starts
 * one without waiting, with all streams on /dev/null. RunningProgram keeps a live child whose
 * stdout is read through a pipe. All three share Spawn, which builds argv from the path plus the
 * arguments and destroys the file actions it is given. The RunningProgram destructor kills and
 * reaps a child that Wait has not seen end.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/temp_env.h"

// Passes the test's current environment, including whatever TempEnv changed, to each child.
extern char** environ;

namespace testing_support {
namespace {

// Starts `path` with `arguments`, its descriptors arranged by `actions`
// (which this destroys); the process id, or 0 when it could not start.
pid_t Spawn(const std::string& path, const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions) {
  // argv[0] is the path itself, so the child sees the name it was started by.
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> raw;
  // The pointers refer into the strings of argv, which stay alive until posix_spawn has returned.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so a bare name is taken relative to the working directory.
  const int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A spawn error becomes 0, which every caller treats as failure; a started child's id is never
  // 0.
  return rc == 0 ? pid : 0;
}

}  // namespace

ProgramResult RunSetupProgram(const std::vector<std::string>& arguments) {
  return RunProgram(NEBRIX_SETUP_BINARY, arguments);
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  char outPattern[] = "/tmp/nebrix-out-XXXXXX";
  char errPattern[] = "/tmp/nebrix-err-XXXXXX";
  const int outFd = ::mkstemp(outPattern);
  const int errFd = ::mkstemp(errPattern);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptors 1 and 2 become the temporary files and stdin reads /dev/null, so the
  // child cannot block waiting for input.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The parent's descriptors are closed right after spawning; the child keeps its own. The file
  // names remain, so the contents can be read after it exits.
  const pid_t pid = Spawn(path, arguments, actions);
  ::close(outFd);
  ::close(errFd);
  if (pid == 0) throw std::runtime_error("posix_spawn failed");

  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  // Example: a child ended by SIGKILL gives exitCode -1 and signal 9. A normal exit with status 3
  // gives exitCode 3 and signal 0.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Read only after waitpid, so everything the child wrote is already in the files.
  result.out = ReadFile(outPattern);
  result.err = ReadFile(errPattern);
  ::unlink(outPattern);
  ::unlink(errPattern);
  return result;
}

int StartSetupProgram(const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing waits here: the returned pid must be reaped by the caller.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = Spawn(NEBRIX_SETUP_BINARY, arguments, actions);
  if (pid == 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

RunningProgram::RunningProgram(const std::string& path, const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // The parent closes its write end at once, so read returns 0 once the child's side is closed.
  const pid_t pid = Spawn(path, arguments, actions);
  ::close(pipeFds[1]);
  if (pid == 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("posix_spawn failed");
  }
  pid_ = pid;
  output_ = pipeFds[0];
}

RunningProgram::~RunningProgram() {
  // A child already reaped by Wait is not signalled again.
  if (!ended_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
}

// buffer_ keeps any partial line between calls. The timeout bounds the whole call, not each read.
std::optional<std::string> RunningProgram::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd poll{output_, POLLIN, 0};
    // A poll timeout or interruption loops back, and the deadline check then ends the call.
    if (::poll(&poll, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    // End of output or a read error gives nothing; a trailing partial line without a line feed
    // stays in buffer_.
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Polls with WNOHANG every 20 ms until the deadline. Once the child has been reaped, later calls
// return nothing without checking again.
std::optional<int> RunningProgram::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ended_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      // Ended by a signal: ended_ is still set, so the destructor will not kill it.
      if (!WIFEXITED(status)) return std::nullopt;
      return WEXITSTATUS(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    ::usleep(20'000);
  }
  return std::nullopt;
}

}  // namespace testing_support
