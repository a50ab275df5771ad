/*
 * Checks on POSIX that the log directory is the temporary environment's product folder, and that
 * it falls back to APPDATA and then to nothing.
 */
#include "diag/log_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_env.h"

namespace diag {
namespace {

using testing_support::TempEnv;

TEST(LogDirectory, IsLocalAppDataNebrixProductFolder) {
  TempEnv env;
  const std::wstring dir = GetLogDirectory();
  EXPECT_EQ(std::string(dir.begin(), dir.end()), env.LogDirectory());
  EXPECT_TRUE(std::filesystem::is_directory(env.LogDirectory()));
}

TEST(LogDirectory, FallsBackToAppDataThenToNothing) {
  TempEnv env;
  // With the XDG and home bases gone, only APPDATA can supply the base.
  env.Set("XDG_DATA_HOME", std::nullopt);
  env.Set("HOME", std::nullopt);
  env.Set("APPDATA", env.Path("appdata"));
  const std::wstring dir = GetLogDirectory();
  EXPECT_EQ(std::string(dir.begin(), dir.end()), env.Path("appdata/Nebrix/Nebrix.Disk.2/"));
  // With no base variable left, the result is empty.
  env.Set("APPDATA", std::nullopt);
  EXPECT_EQ(GetLogDirectory(), L"");
}

}  // namespace
}  // namespace diag
