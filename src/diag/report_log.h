// The report log of the error report: "<log directory>report.log".
#pragma once

#include <memory>

#include "diag_core/logger.h"

namespace diag {

// Created and flushed once on the first call (with no log directory the
// bare name lands in the current folder); lives until the process ends.
std::shared_ptr<ILogger> ReportLog();

}  // namespace diag
