// Whether this process uploads an error report ("sendreport"); the crash
// handler then does not offer another report.
#pragma once

namespace diag {

void SetReportMode(bool on);
bool IsReportMode();

}  // namespace diag
