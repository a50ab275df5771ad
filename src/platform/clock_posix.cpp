/*
 * POSIX clocks: wall and local time from CLOCK_REALTIME, durations from steady_clock, and sleeps
 * through Boost so that they are interruption points.
 */
#include "platform/clock.h"

#include <time.h>

#include <boost/thread/thread.hpp>

namespace platform {

std::int64_t UnixTimeSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

LocalDateTime LocalNow() {
  timespec now{};
  // One reading gives both the calendar seconds and the milliseconds, so the two cannot disagree
  // across a second boundary.
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0, hence the offsets.
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 1'000'000)};
}

std::int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepFor(std::chrono::milliseconds duration) {
  boost::this_thread::sleep_for(boost::chrono::milliseconds(duration.count()));
}

}  // namespace platform
