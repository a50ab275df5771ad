/*
 * Windows clocks: wall time from the system FILETIME, local time from GetLocalTime, durations from
 * steady_clock, and plain standard-library sleeps.
 */
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace platform {

std::int64_t UnixTimeSeconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // FILETIME splits its 64-bit count of 100 ns ticks into two 32-bit halves, joined here high half
  // first.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Dividing by ten million gives whole seconds, and subtracting the constant moves them to the
  // Unix epoch that the header promises.
  return static_cast<std::int64_t>(ticks / 10'000'000 - 11'644'473'600ull);  // 100 ns since 1601
}

LocalDateTime LocalNow() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return LocalDateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                       local.wMilliseconds};
}

std::int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace platform
