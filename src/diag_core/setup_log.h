// The process-wide setup log, which may be absent.
#pragma once

#include <memory>

#include "diag_core/logger.h"

namespace diag {

// The setup log, or an empty pointer when none was opened. Thread-safe.
std::shared_ptr<ILogger> SetupLog();

// Installs (or, with an empty pointer, removes) the setup log.
void SetSetupLog(std::shared_ptr<ILogger> log);

// Writes one line to the setup log when there is one.
template <class... Args>
void Log(std::wstring_view format, const Args&... args) {
  if (auto log = SetupLog()) log->Write(format, args...);
}

}  // namespace diag
