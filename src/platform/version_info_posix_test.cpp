#include "platform/version_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_env.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

TEST(FileVersion, DamagedOrForeignFilesHaveNoVersion) {
  TempEnv env;
  const std::string self = ReadFile("/proc/self/exe");
  WriteFile(env.Path("truncated"), self.substr(0, 64));
  WriteFile(env.Path("text"), "#!/bin/sh\nexit 0\n");
  std::string lying = self.substr(0, 4096);
  lying[0x3C] = 0x7F;  // e_shnum far beyond the file
  WriteFile(env.Path("lying"), lying);
  // A FIFO at the name (a reader would wait for a writer for ever) and a
  // device are no executables either.
  ASSERT_EQ(::mkfifo(env.Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", env.Path("device"));
  for (const char* name : {"truncated", "text", "lying", "absent", "fifo", "device"}) {
    EXPECT_FALSE(GetFileVersion(env.Path(name))) << name;
  }
  EXPECT_FALSE(GetFileVersion("/proc/self/exe")) << "the test program carries no version note";
}

}  // namespace
}  // namespace platform
