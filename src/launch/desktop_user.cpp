/*
 * Starts a program as the user who owns a given desktop process on a POSIX system, trying two
 * routes in turn. StartUsingPid first tries RunAsProcessUser, which works only when the effective
 * uid is 0: it reads the identity of the target process and spawns the command with it. Failure
 * texts collect in a wide string stream. When no child results, that text is logged and cleared,
 * and RunProcessAsExplorerUser runs next. It either spawns the program directly when the target
 * runs as this user, or asks systemd-run to start it in the other user's session, then finds the
 * new pid by comparing process lists. If both routes fail, LauncherSLException is thrown.
 */
#include "launch/desktop_user.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "diag/setup_log.h"
#include "launch/launcher.h"
#include "launch/process_snapshot.h"
#include "launch/process_spawn.h"
#include "platform/last_error.h"
#include "sys/environment_probes.h"

namespace launch {
namespace {

// A pid counts as alive when its /proc entry can be stat'ed, so this depends on procfs being
// mounted; a zombie still has an entry and still counts.
bool ProcessExists(pid_t pid) {
  struct stat st {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

// Builds the suffix added to each failure text, e.g. Code(5) gives " Error code: 5" followed by a
// line feed, so each logged reason ends its own line.
std::wstring Code(std::uint32_t code) { return L" Error code: " + std::to_wstring(code) + L"\n"; }

// A process that is not our child cannot be reaped: wait until it is gone;
// its exit code cannot be read.
std::int32_t WaitForForeignProcess(pid_t pid) {
  while (ProcessExists(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return -1;
}

// Looks up the login name of uid with the reentrant getpwuid_r into a 4096-byte stack buffer; a
// lookup error, a missing entry or a buffer too small (nonzero return) all yield an empty name,
// which the caller treats as failure.
std::wstring UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
  // Each byte of the name becomes one wchar_t without any decoding, e.g. "root" becomes L"root".
  return std::wstring(found->pw_name, found->pw_name + std::char_traits<char>::length(found->pw_name));
}

}  // namespace

// Returns the spawned child's pid, or 0; every 0 return appends exactly one reason to errors.
// Checks run in order: privilege, then a nonzero and existing pid, then reading its identity, then
// the spawn.
pid_t RunAsProcessUser(const std::wstring& commandLine, std::uint32_t userPid, bool privileged,
                       std::wostringstream& errors) {
  if (!privileged) {
    // Only root may take another user's identity.
    errors << L"AdjustTokenPrivileges failed for SeIncreaseQuotaPrivilege: " << Code(1300);
    return 0;
  }
  const pid_t user = static_cast<pid_t>(userPid);
  // Pid 0 is refused outright instead of being looked up under /proc.
  if (userPid == 0 || !ProcessExists(user)) {
    errors << L"Can't open desktop shell process:  " << sys::FormatErrorText(87);
    return 0;
  }
  const auto identity = ReadProcessIdentity(user);
  if (!identity) {
    errors << L"Can't get process token of desktop shell:  " << sys::FormatErrorText(platform::kErrorAccessDenied);
    return 0;
  }
  const pid_t child = SpawnAsUser(commandLine, *identity);
  if (child == 0) {
    // errno from the failed spawn is mapped to a platform error code before it is turned into
    // message text.
    errors << L"CreateProcessWithTokenW failed:  " << sys::FormatErrorText(platform::ErrorFromErrno(errno));
  }
  return child;
}

// On true, ownChild tells whether pid is a child of this process and can therefore be reaped. pid
// is 0 when wantProcess is false or when no new process matched. The process list is taken before
// anything starts, and only when a pid is wanted, so that FindNewProcess has a baseline.
bool RunProcessAsExplorerUser(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                              bool wantProcess, pid_t& pid, bool& ownChild, std::wostringstream& errors) {
  pid = 0;
  ownChild = false;
  const std::vector<ProcessEntry> before = wantProcess ? EnumerateProcesses() : std::vector<ProcessEntry>();
  // With userPid 0, or an identity that cannot be read, there is no session to target, so the
  // route fails before starting anything.
  const auto identity = userPid != 0 ? ReadProcessIdentity(static_cast<pid_t>(userPid)) : std::nullopt;
  if (!identity) {
    errors << L"RunProcessAsExplorerUser failed: GetShellDispatch() FindWindowSW failed." << Code(1168);
    return false;
  }
  // The path is always quoted and the args follow after one blank, e.g. path /usr/bin/app with
  // args -x gives "/usr/bin/app" -x.
  const std::wstring commandLine = L"\"" + path + L"\" " + args;
  // When the target runs with this process's effective uid, no identity switch is needed; the
  // target's environment is passed so the child sees that session's variables.
  if (identity->uid == ::geteuid()) {
    // Our own user: start it in that process's session directly.
    pid = SpawnCommandLine(commandLine, &identity->environment);
    if (pid == 0) {
      errors << L"RunProcessAsExplorerUser failed: IShellDispatch2.ShellExecute failed."
             << Code(platform::ErrorFromErrno(errno));
      return false;
    }
    ownChild = true;
    // The child is spawned and owned either way, but its pid is reported only when the caller
    // wants to wait for it.
    if (!wantProcess) pid = 0;
    return true;
  }
  // Another user's session: ask their session manager to start it.
  const std::wstring name = UserName(identity->uid);
  // systemd-run with --user and --machine=NAME@.host starts the command as a transient unit under
  // that user's service manager, and --collect removes the unit once it ends. Its exit status
  // tells whether the unit was started, not how the program ended.
  const pid_t runner = SpawnCommandLine(L"systemd-run --user --machine=" + name + L"@.host --quiet --collect -- " +
                                        commandLine);
  // -1 marks a runner that could not be spawned, so the check below fails.
  const std::int32_t exitCode = runner != 0 ? WaitForExitCode(runner) : -1;
  // An empty user name fails the route whatever the runner's exit status, even though the runner
  // was already run.
  if (name.empty() || exitCode != 0) {
    errors << L"RunProcessAsExplorerUser failed: IShellDispatch2.ShellExecute failed."
           << Code(runner == 0 ? platform::ErrorFromErrno(errno) : static_cast<std::uint32_t>(exitCode));
    return false;
  }
  // The started program is not this process's child, so its pid can only be found by diffing the
  // earlier list against a fresh one, matched by path; it stays 0 when nothing matches, and
  // ownChild stays false.
  if (wantProcess) pid = FindNewProcess(before, EnumerateProcesses(), path);
  return true;
}

std::int32_t StartUsingPid(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                           std::uint32_t flags) {
  const std::wstring commandLine = L"\"" + path + L"\" " + args;
  diag::Log(L"ACTION StartUsingPid [%s]", commandLine);
  // The log is flushed before any spawn so that the ACTION line is written out before the launch
  // begins.
  if (auto log = diag::SetupLog()) log->Flush();

  std::wostringstream errors;
  // Only an effective uid of 0 counts as privileged; otherwise the identity route fails at once
  // with a logged reason, and the session route is tried.
  if (const pid_t child = RunAsProcessUser(commandLine, userPid, ::geteuid() == 0, errors)) {
    // Without kLaunchWait the result is 0 and the child is not waited for.
    const std::int32_t result = (flags & kLaunchWait) ? WaitForExitCode(child) : 0;
    diag::Log(L"ACTION StartUsingPid finished using RunAsProcessUser [%s]: %d\r\n", commandLine, result);
    return result;
  }
  diag::Log(L"RunAsProcessUser failed with error: [%s]. Trying to use RunProcessAsExplorerUser", errors.str());
  // The stream is emptied so that only the session route's reasons are logged if it fails too.
  errors.str(L"");

  pid_t child = 0;
  bool ownChild = false;
  if (!RunProcessAsExplorerUser(path, args, userPid, (flags & kLaunchWait) != 0, child, ownChild, errors)) {
    diag::Log(L"%s", errors.str());
    throw LauncherSLException(L"StartUsingPid failed.");
  }
  std::int32_t result = 0;
  // A child of this process is reaped for its exit code, while a foreign one is only polled every
  // 100 ms until it is gone, giving -1. When no process was found (child 0), the result stays 0
  // even with kLaunchWait.
  if ((flags & kLaunchWait) && child != 0) result = ownChild ? WaitForExitCode(child) : WaitForForeignProcess(child);
  diag::Log(L"ACTION StartUsingPid finished using RunProcessAsExplorerUser [%s]: %d\r\n", commandLine, result);
  return result;
}

}  // namespace launch
