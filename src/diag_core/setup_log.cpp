/*
 * Holds the process-wide setup logger in a function-local static shared pointer guarded by a
 * function-local static mutex. SetupLog hands out a shared copy, so a caller's copy keeps the
 * logger alive even after SetSetupLog replaces or removes it.
 */
#include "diag_core/setup_log.h"

#include <mutex>

namespace diag {
namespace {

std::mutex& SetupLogLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<ILogger>& SetupLogSlot() {  // guarded by SetupLogLock()
  static std::shared_ptr<ILogger> log;
  return log;
}

}  // namespace

std::shared_ptr<ILogger> SetupLog() {
  std::lock_guard<std::mutex> guard(SetupLogLock());
  return SetupLogSlot();
}

void SetSetupLog(std::shared_ptr<ILogger> log) {
  std::lock_guard<std::mutex> guard(SetupLogLock());
  SetupLogSlot() = std::move(log);
}

}  // namespace diag
