// The launcher's decisions on both systems, with the system's process
// starts replaced at their seam (platform::Env).
#include "launch/launcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launch/launcher_exceptions.h"
#include "platform/env.h"
#include "platform/last_error.h"

namespace launch {
namespace {

// Starts nothing; records what it was asked; an elevated start answers as
// told.
class FakeEnv : public platform::Env {
 public:
  std::optional<platform::ProcessId> elevated;
  std::vector<std::string> calls;

  platform::ProcessId SpawnCommandLine(const std::wstring&, const std::vector<std::string>*) override {
    calls.push_back("spawn");
    return 4242;
  }
  std::optional<platform::ProcessId> SpawnElevated(const std::wstring&, const std::wstring&, bool,
                                                   bool wantProcess) override {
    calls.push_back(wantProcess ? "elevate, process wanted" : "elevate");
    if (!elevated) platform::SetLastError(1223);
    return elevated;
  }
  std::int32_t WaitForExitCode(platform::ProcessId pid) override {
    calls.push_back("wait " + std::to_string(pid));
    return 5;
  }
  void ForgetProcess(platform::ProcessId pid) override { calls.push_back("forget " + std::to_string(pid)); }
};

TEST(Launcher, AChildNobodyWaitsForIsLetGoAtOnce) {
  FakeEnv env;
  auto launcher = MakeLauncher(0, env);
  EXPECT_EQ(launcher->Start(L"C:\\a.exe", L"", 0), 0);
  EXPECT_EQ(launcher->Start(L"C:\\a.exe", L"", kLaunchWait), 5);
  EXPECT_TRUE(StartProcess(L"C:\\partner.exe", L"--x", env));
  EXPECT_EQ(env.calls, (std::vector<std::string>{"spawn", "forget 4242", "spawn", "wait 4242", "spawn", "forget 4242"}));
}

// The shell gives no process handle when it handed the start to a running
// program; only a caller that waits needs one.
TEST(Launcher, AnElevatedStartWithoutAProcessFailsOnlyWhenItWasToBeWaitedFor) {
  FakeEnv env;
  auto launcher = MakeLauncher(0, env);
  env.elevated = 0;
  EXPECT_EQ(launcher->StartElevated(L"C:\\a.exe", L"", 0), 0);
  try {
    launcher->StartElevated(L"C:\\a.exe", L"", kLaunchWait);
    ADD_FAILURE() << "no exception";
  } catch (const LauncherUACException&) {
    ADD_FAILURE() << "not the refusal's exception";
  } catch (const LauncherException& e) {
    EXPECT_STREQ(e.what(), "sei.hProcess is NULL?!");
  }
  env.elevated = 77;
  EXPECT_EQ(launcher->StartElevated(L"C:\\a.exe", L"", kLaunchWait), 5);
  env.elevated.reset();  // the user said no
  EXPECT_THROW(launcher->StartElevated(L"C:\\a.exe", L"", 0), LauncherUACException);
  EXPECT_EQ(platform::GetLastError(), 1223u);
  EXPECT_EQ(env.calls, (std::vector<std::string>{"elevate", "elevate, process wanted", "elevate, process wanted",
                                                 "wait 77", "elevate"}));
}

}  // namespace
}  // namespace launch
