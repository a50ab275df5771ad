/*
 * Returns the peak working set divided by 1024, rounding down to whole KiB, or 0 when the memory
 * query fails.
 */
#include <windows.h>
#include <psapi.h>

#include "peak_memory.h"

long PeakResidentKiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}
