// The program carries its file version in its executable.
#include <gtest/gtest.h>

#include "platform/version_info.h"

TEST(FileVersion, TheProgramIs3_0_5_2299) {
  const auto version = platform::GetFileVersion(NEBRIX_SETUP_BINARY);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 3);
  EXPECT_EQ(version->minor, 0);
  EXPECT_EQ(version->build, 5);
  EXPECT_EQ(version->revision, 2299);
}
