/*
 * Builds the report logger once, on the first call, and returns that same shared pointer to every
 * caller.
 */
#include "diag/report_log.h"

#include "diag/log_directory.h"

namespace diag {

std::shared_ptr<ILogger> ReportLog() {
  static const std::shared_ptr<ILogger> log = [] {
    auto logger = std::make_shared<Logger>(GetLogDirectory() + L"report");
    logger->Flush();
    return logger;
  }();
  return log;
}

}  // namespace diag
