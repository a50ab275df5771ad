// The lowest rate a transfer may keep: fewer bytes than the floor per
// second over a whole window (the time spent in the reader not counted) is
// a transfer that trickles, ended like a silent one.
#pragma once

#include <chrono>
#include <cstdint>

namespace net {

struct RateFloor {
  using Clock = std::chrono::steady_clock;

  std::uint64_t minimumRate = 0;  // bytes per second; 0: no floor
  std::chrono::milliseconds window{0};
  Clock::time_point start;        // of the window
  std::uint64_t bytes = 0;        // moved in the window
  Clock::duration inReader{0};    // of the window, spent in the reader

  // A new first window, with `rate` over `length` from now.
  void Restart(std::uint64_t rate, std::chrono::milliseconds length) {
    minimumRate = rate;
    window = length;
    start = Clock::now();
    bytes = 0;
    inReader = Clock::duration(0);
  }

  // Whether the window that passed stayed below the floor; the next window
  // starts when one passed.
  bool Trickles() {
    if (minimumRate == 0 || window.count() <= 0) return false;
    const Clock::duration elapsed = Clock::now() - start - inReader;
    if (elapsed < window) return false;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const bool slow = static_cast<double>(bytes) < static_cast<double>(minimumRate) * seconds;
    start = Clock::now();
    bytes = 0;
    inReader = Clock::duration(0);
    return slow;
  }
};

}  // namespace net
