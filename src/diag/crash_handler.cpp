#include "diag/crash_handler.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "diag/error_report.h"
#include "diag/log_directory.h"
#include "diag_core/logger.h"
#include "diag_core/report_mode.h"
#include "diag_core/setup_log.h"
#include "platform/env.h"
#include "platform/format.h"
#include "platform/module_path.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/version_info.h"
#include "telemetry/activity_store.h"

namespace diag {
namespace {

constexpr int kCrashReportCode = 2;

// Read inside the failure handler: atomics only.
std::atomic<bool> gHadSetupLog{false};
// For a failing process that must speak for itself (Windows, no copy).
std::wstring gClickHost;

const char* FollowUpValue() {
  const bool ask = !IsReportMode();
  const bool log = gHadSetupLog.load();
  if (log && ask) return "log ask";
  if (log) return "log";
  if (ask) return "ask";
  return nullptr;
}

bool HasWord(std::string_view text, std::string_view word) {
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == word) return true;
    start = end + 1;
  }
  return false;
}

// The log line and the question of the follow-up copy, from the failing
// process itself (its other threads still run: the logger's lock is one
// they let go of).
void SpeakForItself() {
  const char* words = FollowUpValue();
  if (words == nullptr) return;
  if (HasWord(words, "log")) Log(L"OnExecuteHandler(): unhandled exception");
  if (HasWord(words, "ask")) {
    AskForReport(kCrashReportCode, gClickHost);
    telemetry::SaveEvents();
  }
  if (auto log = SetupLog()) log->Flush();
}

}  // namespace

void SetCrashReportHost(const std::wstring& clickHost) { gClickHost = clickHost; }

platform::CrashSettings CrashSettingsOfThisProcess() {
  gHadSetupLog.store(SetupLog() != nullptr);
  platform::CrashSettings settings;
  settings.dumpFolder = platform::ToUtf8(GetLogDirectory());
  settings.dumpNamePrefix = platform::ToUtf8(DumpNamePrefix());
  settings.followUpProgram = platform::GetOwnExecutablePath();
  settings.followUpVariable = kCrashFollowUpVariable;
  settings.followUpValue = FollowUpValue;
  settings.withoutFollowUp = SpeakForItself;
  return settings;
}

std::wstring DumpNamePrefix() {
  const std::string path = platform::GetOwnExecutablePath();
  const std::wstring wide = platform::FromUtf8(path);
  const std::size_t slash = platform::LastSeparator(wide);
  const std::wstring name = wide.empty() || slash == std::wstring::npos ? L"nxd" : wide.substr(slash + 1);
  const auto version = platform::GetFileVersion(path);
  if (!version) return {};
  return platform::Format(L"%s-%d-", name, static_cast<std::int16_t>(version->revision));
}


std::optional<int> RunCrashFollowUp(const std::wstring& clickHost) {
  const auto value = platform::EnvironmentVariable(kCrashFollowUpVariable);
  if (!value) return std::nullopt;
  // Not for the programs this copy starts (the report process).
  platform::RemoveEnvironmentVariable(kCrashFollowUpVariable);
  // A request the failing process did not make itself is nobody's to act on.
  if (!platform::CompleteCrashDump(CrashSettingsOfThisProcess())) return 1;
  const std::string& words = *value;
  if (HasWord(words, "log")) {
    if (const std::wstring folder = GetLogDirectory(); !folder.empty()) {
      SetSetupLog(std::make_shared<Logger>(folder + L"NebrixDiskSetup"));
      Log(L"OnExecuteHandler(): unhandled exception");
    }
  }
  if (HasWord(words, "ask")) {
    AskForReport(kCrashReportCode, clickHost);
    telemetry::SaveEvents();
  }
  SetSetupLog(nullptr);
  return 0;
}

}  // namespace diag

// The runtime's own handlers print "pure virtual method called" (or
// "deleted virtual method called") before they terminate; these go
// straight to the crash trap, so a failure shows no text of the runtime.
extern "C" [[noreturn]] void __cxa_pure_virtual() { std::abort(); }
extern "C" [[noreturn]] void __cxa_deleted_virtual() { std::abort(); }
