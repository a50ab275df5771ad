// Time: the wall clock, the local calendar time, and pauses that an
// interrupted thread leaves at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 UTC.
std::int64_t UnixTimeSeconds();

struct LocalDateTime {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The local time now, in the process's time zone.
LocalDateTime LocalNow();

// Milliseconds of a clock that never goes back (for durations only).
std::int64_t MonotonicMilliseconds();

// Sleeps; a thread interrupted by its owner (boost::thread::interrupt)
// leaves with boost::thread_interrupted.
void SleepFor(std::chrono::milliseconds duration);

}  // namespace platform
