/*
 * Implements StartUsingPid and its two routes on top of the platform process layer.
 * RunAsProcessUser borrows the identity of the target process when platform::IsPrivileged allows
 * it; RunProcessAsExplorerUser otherwise starts the program in the target user's session.
 * StartUsingPid logs and flushes the command line, tries the identity route, logs and clears the
 * collected error text, then tries the session route, and throws LauncherSLException when that
 * fails too. Both routes report failure only through the shared errors stream together with a
 * false result or a zero pid.
 */
#include "launch/desktop_user_posix.h"

#include "diag_core/setup_log.h"
#include "launch/desktop_user.h"
#include "launch/launcher.h"
#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/process_posix.h"
#include "sys/environment_probes.h"

namespace launch {
namespace {

using platform::ProcessId;

// Builds the suffix for each failure text, e.g. Code(2) gives " Error code: 2" followed by a line
// feed.
std::wstring Code(std::uint32_t code) { return L" Error code: " + std::to_wstring(code) + L"\n"; }

// Does nothing when no setup log is installed; the local copy keeps the logger alive while it
// flushes.
void FlushLog() {
  if (auto log = diag::SetupLog()) log->Flush();
}

}  // namespace

// Returns the child pid, or 0 with exactly one reason appended to errors, checking privilege,
// target pid, identity and spawn in that order.
ProcessId RunAsProcessUser(const std::wstring& commandLine, std::uint32_t userPid, bool privileged,
                           std::wostringstream& errors) {
  if (!privileged) {
    // Only root may take another user's identity.
    errors << L"AdjustTokenPrivileges failed for SeIncreaseQuotaPrivilege: " << Code(platform::kErrorNotAllAssigned);
    return 0;
  }
  const auto user = static_cast<ProcessId>(userPid);
  // A zero pid is refused before asking the platform whether it exists.
  if (userPid == 0 || !platform::ProcessExists(user)) {
    errors << L"Can't open desktop shell process:  " << sys::FormatErrorText(platform::kErrorInvalidParameter);
    return 0;
  }
  // Any failure to read the target's identity is reported with the access-denied code, whatever
  // the underlying cause.
  const auto identity = platform::ReadProcessIdentity(user);
  if (!identity) {
    errors << L"Can't get process token of desktop shell:  " << sys::FormatErrorText(platform::kErrorAccessDenied);
    return 0;
  }
  const ProcessId child = platform::SpawnAsUser(commandLine, *identity);
  // The last platform error is read right after the failed spawn, before anything else can replace
  // it.
  if (child == 0) errors << L"CreateProcessWithTokenW failed:  " << sys::FormatErrorText(platform::GetLastError());
  return child;
}

// ownChild is true only on the same-user path, where the program is this process's direct child;
// there pid is cleared when it is not wanted. On the other-user path pid comes from diffing
// process lists and may stay 0.
bool RunProcessAsExplorerUser(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                              bool wantProcess, ProcessId& pid, bool& ownChild, std::wostringstream& errors) {
  pid = 0;
  ownChild = false;
  // The baseline list is taken before anything is started, and only when a pid is wanted.
  const auto before = wantProcess ? platform::EnumerateProcesses() : std::vector<platform::ProcessEntry>();
  const auto identity = userPid != 0 ? platform::ReadProcessIdentity(static_cast<ProcessId>(userPid)) : std::nullopt;
  if (!identity) {
    errors << L"RunProcessAsExplorerUser failed: GetShellDispatch() FindWindowSW failed."
           << Code(platform::kErrorNotFound);
    return false;
  }
  // Built by the same ProgramCommandLine call that StartUsingPid uses, so the logged and the
  // launched command lines agree.
  const std::wstring commandLine = platform::ProgramCommandLine(path, args);
  // A target running as this process's user allows a direct spawn with the target's environment,
  // with no identity switch.
  if (identity->uid == platform::CurrentUserId()) {
    // Our own user: start it in that process's session directly.
    pid = platform::SpawnCommandLine(commandLine, &identity->environment);
    if (pid == 0) {
      errors << L"RunProcessAsExplorerUser failed: IShellDispatch2.ShellExecute failed."
             << Code(platform::GetLastError());
      return false;
    }
    ownChild = true;
    if (!wantProcess) pid = 0;
    return true;
  }
  // Another user's session: ask their session manager to start it.
  const std::wstring name = platform::UserName(identity->uid);
  // systemd-run starts the command as a transient unit under the named user's service manager
  // (--user with NAME@.host), and --collect removes the unit afterwards. Its exit status reports
  // only whether the unit started.
  const ProcessId runner = platform::SpawnCommandLine(L"systemd-run --user --machine=" + name +
                                                      L"@.host --quiet --collect -- " + commandLine);
  // Captured before WaitForExitCode can change the last error, and used only when the runner could
  // not be started.
  const std::uint32_t spawnError = platform::GetLastError();
  const std::int32_t exitCode = runner != 0 ? platform::WaitForExitCode(runner) : -1;
  // Fails on an empty user name or any nonzero exit status; an unspawned runner gives -1 here, and
  // spawnError is reported instead of that -1.
  if (name.empty() || exitCode != 0) {
    errors << L"RunProcessAsExplorerUser failed: IShellDispatch2.ShellExecute failed."
           << Code(runner == 0 ? spawnError : static_cast<std::uint32_t>(exitCode));
    return false;
  }
  // The program is not this process's child, so its pid is found by comparing the earlier list
  // with a fresh one by path; it stays 0 when nothing matches.
  if (wantProcess) pid = platform::FindNewProcess(before, platform::EnumerateProcesses(), path);
  return true;
}

std::int32_t StartUsingPid(const std::wstring& path, const std::wstring& args, std::uint32_t userPid,
                           std::uint32_t flags) {
  const std::wstring commandLine = platform::ProgramCommandLine(path, args);
  diag::Log(L"ACTION StartUsingPid [%s]", commandLine);
  FlushLog();

  std::wostringstream errors;
  // platform::IsPrivileged decides whether the identity route can work at all; when it is false,
  // that route fails at once and only the session route can start the program.
  if (const ProcessId child = RunAsProcessUser(commandLine, userPid, platform::IsPrivileged(), errors)) {
    const std::int32_t result = (flags & kLaunchWait) ? platform::WaitForExitCode(child) : 0;
    diag::Log(L"ACTION StartUsingPid finished using RunAsProcessUser [%s]: %d\r\n", commandLine, result);
    return result;
  }
  diag::Log(L"RunAsProcessUser failed with error: [%s]. Trying to use RunProcessAsExplorerUser", errors.str());
  // Cleared so that a session-route failure logs only its own reasons.
  errors.str(L"");

  ProcessId child = 0;
  bool ownChild = false;
  if (!RunProcessAsExplorerUser(path, args, userPid, (flags & kLaunchWait) != 0, child, ownChild, errors)) {
    diag::Log(L"%s", errors.str());
    throw LauncherSLException(L"StartUsingPid failed.");
  }
  std::int32_t result = 0;
  // Waiting happens only with kLaunchWait and a known pid; when the process was not found, the
  // result stays 0.
  if ((flags & kLaunchWait) && child != 0) {
    if (ownChild) {
      result = platform::WaitForExitCode(child);
    } else {
      platform::WaitUntilGone(child);  // not our child: its exit code cannot be read
      result = -1;
    }
  }
  diag::Log(L"ACTION StartUsingPid finished using RunProcessAsExplorerUser [%s]: %d\r\n", commandLine, result);
  return result;
}

}  // namespace launch
