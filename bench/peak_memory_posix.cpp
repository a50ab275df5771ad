/*
 * Returns getrusage's ru_maxrss for this process, which Linux reports in KiB.
 */
#include <sys/resource.h>

#include "peak_memory.h"

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
