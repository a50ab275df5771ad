// The process's peak resident memory (Linux: getrusage; Windows: the peak
// working set), in KiB, for the benchmarks.
#pragma once

long PeakResidentKiB();
