#include "platform/process_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kProcFileLimit = 4 << 20;  // /proc texts are far smaller

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A command line split into argv, with an environment block; the pointers
// stay valid as long as the object lives (it is not copied or moved).
struct PreparedCommand {
  PreparedCommand(const std::wstring& commandLine, const std::vector<std::string>& environment)
      : environmentStrings(environment) {
    for (const std::wstring& a : SplitCommandLine(commandLine)) arguments.push_back(ToUtf8(a));
    argv = Pointers(arguments);
    envp = Pointers(environmentStrings);
  }
  PreparedCommand(const PreparedCommand&) = delete;
  bool valid() const { return !arguments.empty() && !arguments[0].empty(); }

  std::vector<std::string> arguments;
  std::vector<std::string> environmentStrings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// The variables of a desktop session that a program started for the user
// needs, taken from one of the user's processes.
bool IsSessionVariable(const std::string& entry) {
  static const char* const kNames[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=",
                                       "HOME=",    "USER=",            "LOGNAME=",    "PATH=",
                                       "LANG=",    "LANGUAGE=",        "SHELL="};
  for (const char* name : kNames) {
    if (entry.rfind(name, 0) == 0) return true;
  }
  // The XDG folders and session, the locale, and our own emulation settings.
  return entry.rfind("XDG_", 0) == 0 || entry.rfind("LC_", 0) == 0 || entry.rfind("NEBRIX_", 0) == 0;
}

ProcessId Fail(int error) {
  SetLastError(ErrorFromErrno(error));
  errno = error;
  return 0;
}

std::string ProcPath(ProcessId pid, const char* file) { return "/proc/" + std::to_string(pid) + "/" + file; }

}  // namespace

ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>* environment) {
  PreparedCommand command(commandLine, environment ? *environment : std::vector<std::string>());
  if (!command.valid()) return Fail(ENOENT);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors opened by libraries without close-on-exec (or by another
  // thread between open and fcntl) must not reach the child either.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, command.argv[0], &actions, nullptr, command.argv.data(),
                                environment ? command.envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Fail(rc);
  return pid;
}

// Forks; the child runs `become` (which execs, or returns an errno). The
// parent learns through a pipe that closes at the exec whether it worked.
// Everything is prepared before the fork: the child only makes system calls.
template <class Become>
ProcessId ForkExec(const Become& become) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Fail(errno);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return Fail(error);
  }
  if (pid == 0) {
    // Every inherited descriptor closes at exec; the report pipe stays
    // usable until then.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    const int error = become();
    (void)::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(pid, nullptr, 0);
    return Fail(error);
  }
  return pid;
}

ProcessId SpawnAsUser(const std::wstring& commandLine, const UserIdentity& user) {
  PreparedCommand command(commandLine, user.environment);
  if (!command.valid()) return Fail(ENOENT);
  std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
  std::string home = "/";
  for (const std::string& e : user.environment) {
    if (e.rfind("HOME=", 0) == 0) home = e.substr(5);
  }
  return ForkExec([&] {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
      return errno;
    }
    if (::chdir(home.c_str()) != 0) (void)::chdir("/");
    ::execvpe(command.argv[0], command.argv.data(), command.envp.data());
    return errno;
  });
}

ProcessId SpawnImage(const File& image, const std::wstring& /*path*/, const std::wstring& commandLine) {
  PreparedCommand command(commandLine, {});
  if (!command.valid() || !image.valid()) return Fail(ENOENT);
  const int fd = static_cast<int>(image.native());
  const ProcessId pid = ForkExec([&] {
    // A copy the program keeps: a script's interpreter reads it as /dev/fd/N.
    const int kept = ::dup(fd);
    if (kept < 0) return errno;
    ::execveat(kept, "", command.argv.data(), environ, AT_EMPTY_PATH);
    return errno;
  });
  // Running, the file cannot be opened to write: the lease may go.
  if (pid != 0) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return pid;
}

std::int32_t WaitForExitCode(ProcessId pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ForgetProcess(ProcessId pid) {
  if (pid <= 0) return;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool ProcessExists(ProcessId pid) { return pid > 0 && PathExists("/proc/" + std::to_string(pid)); }

void WaitUntilGone(ProcessId pid) {
  while (ProcessExists(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

ProcessId CurrentProcessId() { return ::getpid(); }

ProcessId ParentProcessId() { return ::getppid(); }

std::optional<UserIdentity> ReadProcessIdentity(ProcessId pid) {
  const auto status = ReadWholeFile(ProcPath(pid, "status"), kProcFileLimit);
  if (!status) return std::nullopt;
  UserIdentity identity;
  bool haveUid = false, haveGid = false;
  std::istringstream lines(*status);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line.substr(line.find(':') + 1));
    if (line.rfind("Uid:", 0) == 0) {
      unsigned long real = 0;
      haveUid = static_cast<bool>(fields >> real);
      identity.uid = static_cast<std::uint32_t>(real);
    } else if (line.rfind("Gid:", 0) == 0) {
      unsigned long real = 0;
      haveGid = static_cast<bool>(fields >> real);
      identity.gid = static_cast<std::uint32_t>(real);
    } else if (line.rfind("Groups:", 0) == 0) {
      for (unsigned long g; fields >> g;) identity.groups.push_back(static_cast<std::uint32_t>(g));
    }
  }
  if (!haveUid || !haveGid) return std::nullopt;
  const auto block = ReadWholeFile(ProcPath(pid, "environ"), kProcFileLimit);
  if (!block) return std::nullopt;
  std::size_t start = 0;
  while (start < block->size()) {
    std::size_t end = block->find('\0', start);
    if (end == std::string::npos) end = block->size();
    const std::string entry = block->substr(start, end - start);
    if (IsSessionVariable(entry)) identity.environment.push_back(entry);
    start = end + 1;
  }
  return identity;
}

std::wstring UserName(std::uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
  return FromUtf8(found->pw_name);
}

std::vector<ProcessEntry> EnumerateProcesses() {
  std::vector<ProcessEntry> entries;
  const auto names = ListDirectory("/proc");
  if (!names) return entries;
  for (const std::string& name : *names) {
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const auto line = ReadWholeFile(ProcPath(static_cast<ProcessId>(pid), "stat"), kProcFileLimit);
    if (!line) continue;
    // The name in parentheses may hold blanks; the fields follow the last ')'.
    const auto close = line->rfind(')');
    if (close == std::string::npos || close + 4 > line->size()) continue;
    const long parent = std::strtol(line->c_str() + close + 4, nullptr, 10);
    entries.push_back({static_cast<ProcessId>(pid), static_cast<ProcessId>(parent)});
  }
  return entries;
}

std::wstring ProcessImagePath(ProcessId pid) {
  char buffer[PATH_MAX];
  const std::string link = pid == CurrentProcessId() ? "/proc/self/exe" : ProcPath(pid, "exe");
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return FromUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
}

}  // namespace platform
