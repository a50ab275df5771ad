/*
 * Checks Thread and Event together. GatedWorker's Run blocks on its Event, so the test can watch
 * Wait time out while Run is held, get 42 once the gate is set, and confirm that Run ran only
 * once.
 */
#include "sys/threads.h"

#include <gtest/gtest.h>

#include <atomic>

namespace sys {
namespace {

using namespace std::chrono_literals;

class GatedWorker : public Thread {
 public:
  Event gate;
  std::atomic<int> runs{0};

 protected:
  std::uint32_t Run() override {
    ++runs;
    gate.Wait();
    return 42;
  }
};

TEST(Thread, WaitReturnsTheExitCodeOfRun) {
  GatedWorker worker;
  // Before Start there is neither a thread nor a code, so even a zero wait returns nothing.
  EXPECT_FALSE(worker.Wait(0ms)) << "not started";
  ASSERT_TRUE(worker.Start());
  EXPECT_FALSE(worker.Start()) << "a thread starts once";
  EXPECT_FALSE(worker.Wait(20ms)) << "still running";
  worker.gate.Set();
  EXPECT_EQ(worker.Wait(), std::optional<std::uint32_t>(42));
  // The code stays stored, so a later wait returns it without blocking.
  EXPECT_EQ(worker.Wait(0ms), std::optional<std::uint32_t>(42));
  EXPECT_EQ(worker.runs, 1);
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
  Event event(true);
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_TRUE(event.Wait(0ms)) << "setting is not consumed by a wait";
  event.Reset();
  EXPECT_FALSE(event.Wait(10ms));
  std::thread setter([&event] {
    std::this_thread::sleep_for(10ms);
    event.Set();
  });
  EXPECT_TRUE(event.Wait(5s));
  setter.join();
  EXPECT_TRUE(event.IsSet());
}

}  // namespace
}  // namespace sys
