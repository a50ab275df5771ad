// Positioned writes: what the zip writer uses to give a local header the
// compressed size once the entry's data is out.
#include "platform/file.h"

#include <gtest/gtest.h>

#include "support/temp_env.h"

namespace {

TEST(File, WriteAtLeavesThePositionWhereItWas) {
  testing_support::TempEnv env;
  const std::string path = env.Path("positioned");
  platform::File file = platform::OpenFile(path, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(file.WriteAll("abcdef"));
  ASSERT_TRUE(file.WriteAt(2, "XY"));
  ASSERT_TRUE(file.WriteAll("gh"));  // still at the end
  ASSERT_TRUE(file.WriteAt(8, "ij"));  // past the end grows the file
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(testing_support::ReadFile(path), "abXYefghij");
}

}  // namespace
