// The offer of an error report after a failed setup or a crash: the
// question, and on consent the report process and the feedback page.
#pragma once

#include <string>

#include "platform/env.h"

namespace diag {

// Code 3 (the Secondary Logon route failed) explains how to enable it (OK
// only); any other code asks whether to send a report (Yes/No). On Yes:
// starts this program with "-nosendtelemetry -sendreport NAME", records
// 28330 and opens the feedback page (text 1542) through the click counter
// at `clickHost`. Without a display the question goes to standard error and
// the answer is No. Main thread only.
void AskForReport(int code, const std::wstring& clickHost, platform::Env& env = platform::DefaultEnv());

}  // namespace diag
