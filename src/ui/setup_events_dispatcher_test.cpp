/*
 * Tests the dispatcher with events raised from a separate engine thread, checking delivery order,
 * one wake-up per event, and the dropping of events while unbound.
 */
#include "ui/setup_events_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ui {
namespace {

// A window stand-in: records the events it is given, and the wake-ups.
struct Recorder : ISetupEvents {
  void OnStateChanged(SetupState s) override { seen += "state " + std::to_string(s) + "; "; }
  void OnProgress(std::int32_t p) override { seen += "progress " + std::to_string(p) + "; "; }
  void OnError(SetupError e) override { seen += "error " + std::to_string(e) + "; "; }
  void OnPartnerProducts(PartnerProductMode m) override { seen += "partner " + std::to_string(m) + "; "; }
  std::string seen;
  int posts = 0;
};

TEST(SetupEventsDispatcher, OrderIsKeptWhetherOneWakeUpOrThreeDeliverTheEvents) {
  // With drainEach false, all three events stay queued and one Drain delivers them; with true, the
  // engine thread drains between events, so three Drains each deliver one.
  for (const bool drainEach : {false, true}) {
    SetupEventsDispatcher dispatcher;
    Recorder window;
    dispatcher.Bind([&window] { ++window.posts; }, &window);
    std::thread engine([&dispatcher, &window, drainEach] {
      dispatcher.OnStateChanged(ISetupEvents::Downloading);
      if (drainEach) dispatcher.Drain();
      dispatcher.OnProgress(100);
      if (drainEach) dispatcher.Drain();
      dispatcher.OnPartnerProducts(PartnerModeBrowser);
    });
    engine.join();
    // With drainEach set, only the partner event is still queued here; without it, all three are.
    dispatcher.Drain();
    EXPECT_EQ(window.seen, "state 1; progress 100; partner 2; ") << drainEach;
    EXPECT_EQ(window.posts, 3) << "one wake-up per event";
    // The queue was swapped out, so this Drain runs nothing, and the recorded text stays the same.
    dispatcher.Drain();
    EXPECT_EQ(window.seen, "state 1; progress 100; partner 2; ") << "a later wake-up finds nothing";
  }
}

TEST(SetupEventsDispatcher, EventsBeforeBindAndAfterUnbindAreDropped) {
  SetupEventsDispatcher dispatcher;
  Recorder window;
  // Before Bind there is no target or post, so this error never reaches the queue.
  dispatcher.OnError(ISetupEvents::DownloadFailed);
  dispatcher.Bind([&window] { ++window.posts; }, &window);
  dispatcher.OnStateChanged(ISetupEvents::Installing);
  dispatcher.Unbind();  // the queued call goes too
  dispatcher.OnStateChanged(ISetupEvents::Finished);
  dispatcher.Drain();
  EXPECT_EQ(window.seen, "");
  // The single post is the Installing event's; Unbind discarded that event, and the Finished event
  // after it was dropped.
  EXPECT_EQ(window.posts, 1) << "nothing is posted while unbound";
}

}  // namespace
}  // namespace ui
