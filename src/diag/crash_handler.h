// What happens when the program fails beyond repair (a fatal signal, an
// uncaught exception, a pure virtual call): a dump of the process next to
// the logs, then a fresh copy of the program writes the log line and asks
// whether to send an error report, and the process ends.
#pragma once

#include <optional>
#include <string>

#include "platform/crash_settings.h"

namespace diag {

// The environment variable that starts a copy of the program as the
// follow-up of a crash.
inline constexpr char kCrashFollowUpVariable[] = "NEBRIX_CRASH_FOLLOW_UP";

// Installs the handlers. The question is asked unless the process sends an
// error report itself (report mode, read at the moment of the crash); the
// log line is written when the process had a setup log by then.
void InstallCrashHandlers();

// The click counter a failing process names when it has to ask about a
// report itself (Windows, when its follow-up copy cannot start).
void SetCrashReportHost(const std::wstring& clickHost);

// "<executable name>-<lowest version part>-": the start of a dump's name,
// which the crash's seconds since 1970 and ".dmp" complete. Empty when the
// program's version cannot be read (the dump is then named by a GUID).
std::wstring DumpNamePrefix();

// The settings the handlers are installed with: the log directory, the
// dump's name and the follow-up copy (with what it is to do, read at the
// crash: the log line when this process had a setup log at installation,
// the question unless it sends a report itself).
platform::CrashSettings CrashSettingsOfThisProcess();

// In the copy started after a crash: writes "OnExecuteHandler(): unhandled
// exception" to the setup log and asks the report question, as the
// failing process asked for; the exit code. Nothing when this process was
// not started as such a copy.
std::optional<int> RunCrashFollowUp(const std::wstring& clickHost);

}  // namespace diag
