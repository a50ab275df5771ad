/*
 * Carries out the shell's open and an elevated start on Linux by handing command lines to xdg-open
 * and pkexec through SpawnCommandLine. It also turns pkexec's own exit codes into the
 * Windows-space errors that the rest of the program reports.
 */
#include "platform/command_line.h"
#include "platform/env.h"
#include "platform/error_codes.h"

namespace platform {
namespace {

// pkexec's exit codes when no program ran.
constexpr std::int32_t kPkexecDismissed = 126;
constexpr std::int32_t kPkexecNotAuthorized = 127;

}  // namespace

bool Env::ShellOpen(const std::wstring& target) {
  const ProcessId opener = SpawnCommandLine(L"xdg-open " + QuoteAlways(target));
  // A zero id means the spawn failed; otherwise the opener is passed to ForgetProcess, as no
  // caller waits on it.
  if (opener != 0) ForgetProcess(opener);
  return opener != 0;
}

std::optional<ProcessId> Env::SpawnElevated(const std::wstring& path, const std::wstring& args, bool /*showNormal*/,
                                            bool wantProcess) {
  const ProcessId child = SpawnCommandLine(L"pkexec " + ProgramCommandLine(path, args));
  if (child == 0) return std::nullopt;
  if (!wantProcess) ForgetProcess(child);
  // Without wantProcess a started child still gives 0 rather than nullopt, so the caller sees
  // success.
  return wantProcess ? child : 0;
}

std::uint32_t Env::ElevationRefusal(std::int32_t exitCode) {
  if (exitCode == kPkexecDismissed) return kErrorCancelled;
  if (exitCode == kPkexecNotAuthorized) return kErrorAccessDenied;
  // Any other exit code, 0 included, came from the started program itself, so it is no refusal.
  return 0;
}

}  // namespace platform
