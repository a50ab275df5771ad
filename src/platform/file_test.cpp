// Positioned writes: what the zip writer uses to give a local header the
// compressed size once the entry's data is out. A written file handed over
// to be started.
#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/last_error.h"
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

// The descriptor a package starts from is had only when nobody else may be
// writing the file.
TEST(File, ReopenToStartRefusesAFileAnotherDescriptorHoldsOpenToWrite) {
  testing_support::TempEnv env;
  const std::string path = env.Path("package");
  platform::File writer = platform::OpenFile(path, platform::kOpenRead | platform::kOpenWrite | platform::kOpenCreate, 0700);
  ASSERT_TRUE(writer.WriteAll("checked"));
  {
    const platform::File image = platform::ReopenToStart(std::move(writer));
    ASSERT_TRUE(image.valid());
    std::string content;
    EXPECT_TRUE(image.ReadAt(0, 7, content));
    EXPECT_EQ(content, "checked");
  }
  writer = platform::OpenFile(path, platform::kOpenRead | platform::kOpenWrite);
  const platform::File other = platform::OpenFile(path, platform::kOpenWrite);
  ASSERT_TRUE(other.valid());
  EXPECT_FALSE(platform::ReopenToStart(std::move(writer)).valid());
  EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
}

}  // namespace
