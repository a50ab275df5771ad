#include "platform/command_line.h"
#include "platform/env.h"
#include "platform/error_codes.h"

namespace platform {
namespace {

// pkexec's exit codes when no program ran.
constexpr std::int32_t kPkexecDismissed = 126;
constexpr std::int32_t kPkexecNotAuthorized = 127;

}  // namespace

bool Env::ShellOpen(const std::wstring& target) { return SpawnCommandLine(L"xdg-open " + QuoteAlways(target)) != 0; }

ProcessId Env::SpawnElevated(const std::wstring& path, const std::wstring& args, bool /*showNormal*/) {
  return SpawnCommandLine(L"pkexec " + ProgramCommandLine(path, args));
}

std::uint32_t Env::ElevationRefusal(std::int32_t exitCode) {
  if (exitCode == kPkexecDismissed) return kErrorCancelled;
  if (exitCode == kPkexecNotAuthorized) return kErrorAccessDenied;
  return 0;
}

}  // namespace platform
