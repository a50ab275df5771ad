/*
 * Implements the worker thread and the manual-reset event. Start runs Run on a std::thread whose
 * exit code, stored under lock_, wakes Wait. Event keeps a locked flag for waiters and an atomic
 * copy so a check for a set event can skip the mutex.
 */
#include "sys/threads.h"

#include "platform/crash_stack.h"

namespace sys {

Thread::~Thread() {
  // Like closing a thread handle: the owner has waited, or lets the
  // process end with the thread.
  if (thread_.joinable()) thread_.detach();
}

bool Thread::Start() {
  // A Thread starts at most once; a second call returns false.
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([this] {
      platform::PrepareThreadForCrashes();
      const std::uint32_t code = Run();
      // The code is stored and announced under the lock, so a waiter's predicate never misses it.
      // Wait never joins the thread.
      std::lock_guard<std::mutex> guard(lock_);
      exitCode_ = code;
      finished_.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

std::optional<std::uint32_t> Thread::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  // With no thread and no code, nothing will ever arrive, so Wait returns at once.
  if (!thread_.joinable() && !exitCode_) return std::nullopt;
  const auto done = [this] { return exitCode_.has_value(); };
  if (timeout) {
    if (!finished_.wait_for(guard, *timeout, done)) return std::nullopt;
  } else {
    finished_.wait(guard, done);
  }
  return exitCode_;
}

void Event::Set() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = true;
  setFast_.store(true, std::memory_order_release);
  changed_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = false;
  // Reset wakes nobody, because waiters only wait for the set state.
  setFast_.store(false, std::memory_order_release);
}

bool Event::IsSet() { return setFast_.load(std::memory_order_acquire); }

bool Event::Wait(std::optional<std::chrono::milliseconds> timeout) {
  // Fast path: a set event returns without taking the mutex.
  if (setFast_.load(std::memory_order_acquire)) return true;
  std::unique_lock<std::mutex> guard(lock_);
  const auto isSet = [this] { return set_; };
  if (!timeout) {
    changed_.wait(guard, isSet);
    return true;
  }
  return changed_.wait_for(guard, *timeout, isSet);
}

}  // namespace sys
