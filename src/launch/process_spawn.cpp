/*
 * Turns a Windows-style command line into a UTF-8 argv and starts it, either with posix_spawnp in
 * the current or a given environment, or by fork and exec after switching to another user's
 * groups, gid and uid. ReadProcessIdentity supplies that identity from /proc, keeping only session
 * variables, and WaitForExitCode reaps the child. Both start functions report failure as pid 0
 * with errno holding the cause.
 */
#include "launch/process_spawn.h"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/command_line.h"
#include "platform/text.h"

// The current environment, passed on when SpawnCommandLine is given none.
extern char** environ;

namespace launch {
namespace {

std::vector<std::string> NarrowArguments(const std::wstring& commandLine) {
  std::vector<std::string> args;
  for (const std::wstring& a : platform::SplitCommandLine(commandLine)) args.push_back(platform::ToUtf8(a));
  return args;
}

// The pointers point into `strings`, which must stay alive and unresized while they are used; the
// trailing nullptr ends the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The variables of a desktop session that a program started for the user
// needs, taken from one of the user's processes.
bool IsSessionVariable(const std::string& entry) {
  // Each name carries its '=' so that only that exact variable matches: "HOME=/home/a" is kept,
  // "HOMEDIR=/x" is not.
  static const char* const kNames[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=",
                                       "HOME=",    "USER=",            "LOGNAME=",    "PATH=",
                                       "LANG=",    "LANGUAGE=",        "SHELL="};
  for (const char* name : kNames) {
    if (entry.rfind(name, 0) == 0) return true;
  }
  // The XDG folders and session, the locale, and our own emulation settings.
  return entry.rfind("XDG_", 0) == 0 || entry.rfind("LC_", 0) == 0 || entry.rfind("NEBRIX_", 0) == 0;
}

}  // namespace

pid_t SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment) {
  std::vector<std::string> args = NarrowArguments(commandLine);
  // An empty command line or program name fails as ENOENT without starting anything.
  if (args.empty() || args[0].empty()) {
    errno = ENOENT;
    return 0;
  }
  std::vector<char*> argv = Pointers(args);
  // A copy, because Pointers needs writable strings; envp is used only when an environment was
  // given.
  std::vector<std::string> envCopy = environment ? *environment : std::vector<std::string>();
  std::vector<char*> envp = Pointers(envCopy);
  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0] and returns its error instead of setting errno, so the
  // code copies it into errno.
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environment ? envp.data() : environ);
  if (rc != 0) {
    errno = rc;
    return 0;
  }
  return pid;
}

pid_t SpawnAsUser(const std::wstring& commandLine, const UserIdentity& user) {
  std::vector<std::string> args = NarrowArguments(commandLine);
  if (args.empty() || args[0].empty()) {
    errno = ENOENT;
    return 0;
  }
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> envCopy = user.environment;
  std::vector<char*> envp = Pointers(envCopy);
  // The child starts in the HOME of the borrowed environment (the last HOME= entry wins), else in
  // "/".
  std::string home = "/";
  for (const std::string& e : user.environment) {
    if (e.rfind("HOME=", 0) == 0) home = e.substr(5);
  }
  int report[2];
  // The write end closes on a successful exec, so the parent then reads 0 bytes; a failing child
  // writes its errno there instead.
  if (::pipe2(report, O_CLOEXEC) != 0) return 0;
  // Everything is prepared before the fork: the child only makes system calls.
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return 0;
  }
  if (pid == 0) {
    int error = 0;
    // Groups and gid are changed before uid, because once the uid is dropped the process can no
    // longer change them.
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0) {
      error = errno;
    } else {
      // A home that cannot be entered falls back to "/" and does not stop the start.
      if (::chdir(home.c_str()) != 0) (void)::chdir("/");
      ::execvpe(argv[0], argv.data(), envp.data());
      // execvpe returns only on failure.
      error = errno;
    }
    (void)::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  // Blocks until the child has exec'd or exited, since either closes the write end.
  const ssize_t n = ::read(report[0], &error, sizeof error);
  ::close(report[0]);
  // A whole int means the child failed before running the program; it is reaped so it leaves no
  // zombie, and its errno is returned as this call's.
  if (n == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(pid, nullptr, 0);
    errno = error;
    return 0;
  }
  return pid;
}

std::int32_t WaitForExitCode(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A wait interrupted by a signal is retried; any other failure gives -1.
    if (errno != EINTR) return -1;
  }
  // exit(3) gives 3; a child killed by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<UserIdentity> ReadProcessIdentity(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream status(base + "/status");
  if (!status) return std::nullopt;
  UserIdentity identity;
  bool haveUid = false, haveGid = false;
  for (std::string line; std::getline(status, line);) {
    // The Uid: and Gid: lines list real, effective, saved and filesystem ids; only the first, the
    // real id, is read.
    std::istringstream fields(line.substr(line.find(':') + 1));
    if (line.rfind("Uid:", 0) == 0) {
      unsigned long real = 0;
      haveUid = static_cast<bool>(fields >> real);
      identity.uid = static_cast<uid_t>(real);
    } else if (line.rfind("Gid:", 0) == 0) {
      unsigned long real = 0;
      haveGid = static_cast<bool>(fields >> real);
      identity.gid = static_cast<gid_t>(real);
    } else if (line.rfind("Groups:", 0) == 0) {
      // The supplementary groups, which may be none.
      for (unsigned long g; fields >> g;) identity.groups.push_back(static_cast<gid_t>(g));
    }
  }
  // A process whose uid or gid could not be read yields no identity.
  if (!haveUid || !haveGid) return std::nullopt;
  std::ifstream environ(base + "/environ", std::ios::binary);
  if (!environ) return std::nullopt;
  // The environment block holds NAME=value entries, each ended by '\0'.
  const std::string block((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\0', start);
    // A last entry without a closing '\0' is still taken.
    if (end == std::string::npos) end = block.size();
    const std::string entry = block.substr(start, end - start);
    if (IsSessionVariable(entry)) identity.environment.push_back(entry);
    start = end + 1;
  }
  return identity;
}

}  // namespace launch
