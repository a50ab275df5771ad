/*
 * Runs the same lock-file checks as the POSIX test, but records each pause through a callback
 * instead of an environment object. The tests therefore see the list of pauses rather than their
 * sum.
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

struct PauseRecorder {
  std::vector<std::chrono::milliseconds> pauses;
  LockPause Pause() {
    // The callback captures this, so the recorder must outlive the MakeFileLocker call it is
    // passed to.
    return [this](std::chrono::milliseconds d) { pauses.push_back(d); };
  }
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
    const bool taken = MakeFileLocker(data, recorder.Pause()) != nullptr;
    // Expects exactly four pauses of two seconds: one after each failed attempt except the last.
    const bool fourPauses = recorder.pauses == std::vector<std::chrono::milliseconds>(4, std::chrono::seconds(2));
    ::_exit(!taken && fourPauses ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process must not get the lock";
  held.reset();
  EXPECT_TRUE(MakeFileLocker(data)) << "free again once released";
}

TEST(FileLocker, LockPathThatIsAFolderGivesNothingAfterFourPauses) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  std::filesystem::create_directories(data + ".lock");
  PauseRecorder recorder;
  EXPECT_FALSE(MakeFileLocker(data, recorder.Pause()));
  // An unopenable lock path still spends every attempt, pausing four times.
  EXPECT_EQ(recorder.pauses.size(), 4u);
}

TEST(FileLocker, ALockFileLeftByACrashedProcessIsReused) {
  TempEnv env;
  const std::string data = env.Path("events_setup.dat");
  // The stale file is truncated and locked because no process holds it.
  testing_support::WriteFile(data + ".lock", "stale");
  EXPECT_TRUE(MakeFileLocker(data));
}

}  // namespace
}  // namespace sys
