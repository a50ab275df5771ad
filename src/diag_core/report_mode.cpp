/*
 * Keeps one process-wide report-mode flag in an atomic, so any thread may set or read it without a
 * lock.
 */
#include "diag_core/report_mode.h"

#include <atomic>

namespace diag {
namespace {
std::atomic<bool> reportMode{false};
}

void SetReportMode(bool on) { reportMode.store(on); }
bool IsReportMode() { return reportMode.load(); }

}  // namespace diag
