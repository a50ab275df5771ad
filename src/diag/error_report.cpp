/*
 * Asks the user after a failure whether to send an error report. On Yes it names an archive,
 * starts this program as the report process with that name, and opens the feedback page with the
 * name filled in.
 */
#include "diag/error_report.h"

#include "auth/click_redirect.h"
#include "diag/report_name.h"
#include "diag_core/setup_log.h"
#include "platform/command_line.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "sys/test_mode.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace diag {
namespace {

constexpr int kSecondaryLogonCode = 3;

// Each search resumes just past the inserted value, so a value that itself contains the
// placeholder is never replaced again.
void ReplaceAll(std::wstring& text, std::wstring_view placeholder, const std::wstring& value) {
  for (std::size_t pos = text.find(placeholder); pos != std::wstring::npos;
       pos = text.find(placeholder, pos + value.size())) {
    text.replace(pos, placeholder.size(), value);
  }
}

}  // namespace

void AskForReport(int code, const std::wstring& clickHost, platform::Env& env) {
  Log(L"AskForReport: code = %d", code);
  platform::MessageOptions options;
  options.icon = platform::MessageIcon::Error;
  // Code 3 leaves the buttons and default button as the options set them, which is the OK-only
  // box.
  const bool secondaryLogon = code == kSecondaryLogonCode;
  if (!secondaryLogon) {
    options.buttons = platform::MessageButtons::YesNo;
    options.defaultButton = platform::MessageResult::Yes;
  }
  const auto answer = platform::ShowMessageBox(strings::LoadString(secondaryLogon ? 1500 : 1160),
                                               strings::LoadString(1120), options);
  // Any answer but Yes ends here, so the code 3 box never starts a report.
  if (answer != platform::MessageResult::Yes) return;

  const std::wstring name = GenerateZipName(L"");
  const std::wstring arguments = L"-nosendtelemetry -sendreport " + platform::QuoteAlways(name);
  const std::wstring program = platform::FromUtf8(platform::GetOwnExecutablePath());
  // With no program path nothing is counted or started.
  if (program.empty()) return;
  telemetry::CountEvent(telemetry::activity::kErrorReportAgreed);
  const std::wstring commandLine = platform::ProgramCommandLine(program, arguments);
  if (sys::IsTestMode()) Log(L"ACTION Start [%s]", commandLine);
  if (const platform::ProcessId child = env.SpawnCommandLine(commandLine)) env.ForgetProcess(child);  // nothing waits for it

  std::wstring page = strings::LoadString(1542);
  ReplaceAll(page, L"%{logName}@", name);
  auth::OpenInBrowser(page, clickHost, env);
}

}  // namespace diag
