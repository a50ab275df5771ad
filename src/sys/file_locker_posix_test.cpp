/*
 * Exercises MakeFileLocker across processes with fork. It covers the lock file's lifetime, a
 * second process giving up while the lock is held, a waiting process taking the lock once it is
 * freed, a lock path that cannot be opened, and a stale lock file. PauseRecorder replaces real
 * sleeping, so the give-up cases run at once and report how long they would have waited.
 */
#include "sys/file_locker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_env.h"

namespace sys {
namespace {

using testing_support::FileExists;
using testing_support::TempEnv;

// Adds up the pauses instead of sleeping.
struct PauseRecorder : platform::Env {
  std::chrono::milliseconds total{0};
  // Each 50 ms slice is added, so one full pause sums to 2 s.
  void SleepFor(std::chrono::milliseconds d) override { total += d; }
};

TEST(FileLocker, LockFileSitsBesideTheDataFileAndGoesWithTheLocker) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  {
    auto lock = MakeFileLocker(data);
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->path(), data + ".lock");
    EXPECT_TRUE(FileExists(data + ".lock"));
  }
  EXPECT_FALSE(FileExists(data + ".lock"));
}

TEST(FileLocker, AnotherProcessWaitsFiveAttemptsThenGivesUp) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  auto held = MakeFileLocker(data);
  ASSERT_TRUE(held);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PauseRecorder recorder;
    const bool taken = MakeFileLocker(data, recorder) != nullptr;
    // Five attempts pause after each of the first four: 4 × 2 s = 8 s, made of 160 slices of 50
    // ms.
    const bool fourPauses = recorder.total == std::chrono::seconds(8);
    ::_exit(!taken && fourPauses ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process must not get the lock";
  held.reset();
  EXPECT_TRUE(MakeFileLocker(data)) << "free again once released";
}

TEST(FileLocker, AWaitingProcessGetsTheLockWhenItIsReleased) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto lock = MakeFileLocker(data);
    // The child reports through the pipe only after its attempt, so the parent's call below starts
    // while the lock is held.
    char c = lock ? 'y' : 'n';
    ::write(ready[1], &c, 1);
    ::usleep(300'000);  // hold it a while, then end
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // The parent pauses for real and retries every 50 ms. _exit skips the locker's destructor, so
  // the lock file stays and only the child's end, after about 300 ms, frees the lock.
  EXPECT_TRUE(MakeFileLocker(data)) << "taken once the holder released it";
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileLocker, LockPathThatIsAFolderGivesNothingAfterFourPauses) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  std::filesystem::create_directories(data + ".lock");
  PauseRecorder recorder;
  EXPECT_FALSE(MakeFileLocker(data, recorder));
  EXPECT_EQ(recorder.total, std::chrono::seconds(8)) << "four pauses of two seconds";
}

TEST(FileLocker, ALockFileLeftByACrashedProcessIsReused) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  testing_support::WriteFile(data + ".lock", "stale");
  EXPECT_TRUE(MakeFileLocker(data));
}

}  // namespace
}  // namespace sys
