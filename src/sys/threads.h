// Owners of the engine's worker thread and its signalling: a thread that
// runs an object's Run and keeps its exit code, and a manual-reset event.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace sys {

// Runs Run() on its own thread once started. The owner must wait for the
// thread before the object goes away: destroying it does not stop the
// thread (it is detached, like a closed handle).
class Thread {
 public:
  Thread() = default;
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread; false when it is already started or cannot start.
  bool Start();

  // Waits until Run has returned, at most `timeout` when given. Returns the
  // exit code, or nothing on time-out or when the thread never started.
  std::optional<std::uint32_t> Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 protected:
  virtual std::uint32_t Run() = 0;

 private:
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable finished_;
  std::optional<std::uint32_t> exitCode_;  // guarded by lock_
};

// A manual-reset event: once set, every wait returns until it is reset.
class Event {
 public:
  explicit Event(bool initiallySet = false) : set_(initiallySet), setFast_(initiallySet) {}

  void Set();
  void Reset();
  bool IsSet();
  // True when the event was set (at once or within `timeout`).
  bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_;  // guarded by lock_
  // A copy of set_ for the wait that need not wait: the download checks
  // the pause gate for every block it receives.
  std::atomic<bool> setFast_;
};

}  // namespace sys
