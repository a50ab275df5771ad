/*
 * Checks that damaged or foreign files yield no version: a cut-off ELF file, a shell script, a
 * header whose section count overruns the file, a missing path, and a well-formed executable
 * lacking the note.
 */
#include "platform/version_info.h"

#include <gtest/gtest.h>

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
  for (const char* name : {"truncated", "text", "lying", "absent"}) {
    EXPECT_FALSE(GetFileVersion(env.Path(name))) << name;
  }
  EXPECT_FALSE(GetFileVersion("/proc/self/exe")) << "the test program carries no version note";
}

}  // namespace
}  // namespace platform
