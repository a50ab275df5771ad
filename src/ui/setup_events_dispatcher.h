// Hands the engine's events (raised on its worker thread) to the wizard on
// the window thread: every call is queued with its argument, a wake-up is
// posted to the window, and the window runs the whole queue in order.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "setup/setup_events.h"

namespace ui {

// The engine's observer interface, as the wizard's code names it.
using setup::ISetupEvents;
using setup::PartnerProductMode;
using setup::PartnerModeBrowser;
using setup::PartnerModeBrowserManager;
using setup::PartnerModeConfigured;

class SetupEventsDispatcher final : public ISetupEvents {
 public:
  // Asks the window thread to call Drain (thread-safe; may be called often).
  using Post = std::function<void()>;

  SetupEventsDispatcher() = default;
  ~SetupEventsDispatcher() override = default;
  SetupEventsDispatcher(const SetupEventsDispatcher&) = delete;
  SetupEventsDispatcher& operator=(const SetupEventsDispatcher&) = delete;

  // Any thread. Dropped silently while unbound; never waits for the window.
  void OnStateChanged(SetupState state) override;
  void OnProgress(std::int32_t position) override;
  void OnError(SetupError error) override;
  void OnPartnerProducts(PartnerProductMode mode) override;

  // Window thread: from now on calls go to `target`, woken through `post`.
  void Bind(Post post, ISetupEvents* target);
  // Window thread: calls are dropped again, and queued ones discarded.
  void Unbind();
  // Window thread: runs every queued call, in the order the engine made
  // them, without holding the lock (a handler may block in a message box).
  void Drain();

 private:
  void Queue(std::function<void(ISetupEvents&)> call);

  std::mutex lock_;
  Post post_;                                            // guarded by lock_
  ISetupEvents* target_ = nullptr;                       // guarded by lock_
  std::deque<std::function<void(ISetupEvents&)>> queue_; // guarded by lock_
};

}  // namespace ui
