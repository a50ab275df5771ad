/*
 * Each engine event is wrapped as a closure holding its argument and appended to a locked queue,
 * with one wake-up posted per event. Drain later takes the whole queue and runs it on the target,
 * so events keep their order however many wake-ups deliver them.
 */
#include "ui/setup_events_dispatcher.h"

namespace ui {

void SetupEventsDispatcher::Queue(std::function<void(ISetupEvents&)> call) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!post_ || !target_) return;
  queue_.push_back(std::move(call));
  // post_ runs while the lock is held, so the posted wake-up must not call back into this
  // dispatcher.
  post_();
}

void SetupEventsDispatcher::OnStateChanged(SetupState state) {
  Queue([state](ISetupEvents& target) { target.OnStateChanged(state); });
}

void SetupEventsDispatcher::OnProgress(std::int32_t position) {
  Queue([position](ISetupEvents& target) { target.OnProgress(position); });
}

void SetupEventsDispatcher::OnError(SetupError error) {
  Queue([error](ISetupEvents& target) { target.OnError(error); });
}

void SetupEventsDispatcher::OnPartnerProducts(PartnerProductMode mode) {
  Queue([mode](ISetupEvents& target) { target.OnPartnerProducts(mode); });
}

void SetupEventsDispatcher::Bind(Post post, ISetupEvents* target) {
  std::lock_guard<std::mutex> guard(lock_);
  post_ = std::move(post);
  target_ = target;
}

void SetupEventsDispatcher::Unbind() {
  std::lock_guard<std::mutex> guard(lock_);
  post_ = nullptr;
  target_ = nullptr;
  queue_.clear();
}

void SetupEventsDispatcher::Drain() {
  std::deque<std::function<void(ISetupEvents&)>> calls;
  ISetupEvents* target = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Swapping empties the queue in one step, so a second Drain finds nothing, and events queued
    // while handlers run wait for the next wake-up.
    calls.swap(queue_);
    target = target_;
  }
  if (!target) return;
  for (auto& call : calls) call(*target);
}

}  // namespace ui
