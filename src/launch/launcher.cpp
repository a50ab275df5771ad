/*
 * Builds the ILauncher that starts programs, or this executable itself, either plainly, as the
 * desktop user, or elevated, with all process work going through a platform::Env. Launcher keeps
 * its own path, the desktop process id and the Env reference. The StartSelf methods call the
 * general ones with the own path, and Start and StartImage share StartFrom. StartAsUser uses
 * StartUsingPid only with a nonzero desktop pid and a reported major Windows version above 5, and
 * otherwise starts the program plainly. StartProcess is a separate spawn that nothing waits for
 * and that reports only whether a child was created.
 */
#include "launch/launcher.h"

#include "diag_core/setup_log.h"
#include "launch/desktop_user.h"
#include "platform/command_line.h"
#include "platform/last_error.h"
#include "platform/module_path.h"
#include "platform/text.h"
#include "sys/test_mode.h"
#include "sys/windows_version.h"

namespace launch {
namespace {

void FlushLog() {
  if (auto log = diag::SetupLog()) log->Flush();
}

class Launcher final : public ILauncher {
 public:
  // The executable path is read once and converted from UTF-8. Only a reference to env is kept, so
  // env must outlive the launcher.
  Launcher(std::uint32_t userProcessId, platform::Env& env)
      : ownPath_(platform::FromUtf8(platform::GetOwnExecutablePath())), userProcessId_(userProcessId), env_(env) {}

  std::uint32_t UserProcessId() const override { return userProcessId_; }

  std::int32_t StartAsUser(const std::wstring& path, const std::wstring& args, std::uint32_t flags) override {
    // Without a desktop pid (0), or on major version 5 or lower, the program starts as this
    // process's own user.
    if (userProcessId_ != 0 && sys::GetWindowsVersion().first > 5) {
      return StartUsingPid(path, args, userProcessId_, flags);
    }
    return Start(path, args, flags);
  }

  std::int32_t StartElevated(const std::wstring& path, const std::wstring& args, std::uint32_t flags) override {
    // On major version 5 or lower there is no elevation step, and the program starts plainly.
    if (sys::GetWindowsVersion().first <= 5) return Start(path, args, flags);
    const std::wstring commandLine = platform::ProgramCommandLine(path, args);
    diag::Log(L"ACTION StartElevated [%s]", commandLine);
    FlushLog();
    const bool wait = (flags & kLaunchWait) != 0;
    const auto child = env_.SpawnElevated(path, args, (flags & kLaunchShowNormal) != 0, wait);
    // An empty result means the elevated spawn did not happen, and the last error goes into the
    // exception text.
    if (!child) throw LauncherUACException(L"ShellExecuteEx failed with error %d", platform::GetLastError());
    std::int32_t result = 0;
    if (wait) {
      // With waiting requested, a zero pid cannot be waited on, so it is treated as an error.
      if (*child == 0) throw LauncherException(L"sei.hProcess is NULL?!");
      result = env_.WaitForExitCode(*child);
      // When ElevationRefusal maps the exit code to a nonzero error, that error becomes the last
      // error and a UAC exception is thrown instead of returning the result.
      if (const std::uint32_t refusal = platform::Env::ElevationRefusal(result); refusal != 0) {
        platform::SetLastError(refusal);
        throw LauncherUACException(L"ShellExecuteEx failed with error %d", platform::GetLastError());
      }
    }
    diag::Log(L"ACTION StartElevated finished [%s]: %d\r\n", commandLine, result);
    return result;
  }

  std::int32_t Start(const std::wstring& path, const std::wstring& args, std::uint32_t flags) override {
    return StartFrom(nullptr, path, args, flags);
  }

  std::int32_t StartImage(const platform::File& image, const std::wstring& path, const std::wstring& args,
                          std::uint32_t flags) override {
    return StartFrom(&image, path, args, flags);
  }

  std::int32_t StartSelfAsUser(const std::wstring& args, std::uint32_t flags) override {
    return StartAsUser(ownPath_, args, flags);
  }
  std::int32_t StartSelfElevated(const std::wstring& args, std::uint32_t flags) override {
    return StartElevated(ownPath_, args, flags);
  }
  std::int32_t StartSelfElevatedAgain(const std::wstring& args, std::uint32_t flags) override {
    return StartSelfElevated(args, flags);
  }

 private:
  // With an image, the spawn gets the file, the path and the command line; otherwise it gets only
  // the command line. A zero pid throws with the last error.
  std::int32_t StartFrom(const platform::File* image, const std::wstring& path, const std::wstring& args,
                         std::uint32_t flags) {
    const std::wstring commandLine = platform::ProgramCommandLine(path, args);
    diag::Log(L"ACTION Start [%s]", commandLine);
    FlushLog();
    const platform::ProcessId child =
        image ? env_.SpawnImage(*image, path, commandLine) : env_.SpawnCommandLine(commandLine);
    if (child == 0) throw LauncherException(L"CreateProcessW failed with error %d", platform::GetLastError());
    std::int32_t result = 0;
    if (flags & kLaunchWait) {
      result = env_.WaitForExitCode(child);
    } else {
      // Without waiting, the child is passed to ForgetProcess instead; every spawned child gets
      // exactly one of these two calls.
      env_.ForgetProcess(child);
    }
    diag::Log(L"ACTION Start finished [%s]: %d\r\n", commandLine, result);
    return result;
  }

  const std::wstring ownPath_;
  const std::uint32_t userProcessId_;
  platform::Env& env_;
};

}  // namespace

std::shared_ptr<ILauncher> MakeLauncher(std::uint32_t userProcessId, platform::Env& env) {
  return std::make_shared<Launcher>(userProcessId, env);
}

// Returns whether a child was spawned; nothing waits for it to exit.
bool StartProcess(const std::wstring& path, const std::wstring& args, platform::Env& env) {
  // The path is quoted when it holds blanks, so that it stays one argument.
  std::wstring commandLine = path.find_first_of(L" \t") == std::wstring::npos ? path : L"\"" + path + L"\"";
  // Args are added after one blank only when non-empty, so /bin/ls with no args stays /bin/ls with
  // no trailing blank.
  if (!args.empty()) commandLine += L" " + args;
  // The command line is logged only in test mode.
  if (sys::IsTestMode()) diag::Log(L"ACTION Start [%s]", commandLine);
  const platform::ProcessId child = env.SpawnCommandLine(commandLine);
  if (child != 0) env.ForgetProcess(child);  // nothing waits for it
  return child != 0;
}

}  // namespace launch
