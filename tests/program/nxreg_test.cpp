// nxreg edits the same store the program reads.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_env.h"
#include "sys/registry.h"

namespace {

using testing_support::RunProgram;
using testing_support::TempEnv;

// Each add goes through the nxreg binary, while the reads below use the program's own registry API
// on the same product key. 0x10 reads back as 16, and the REG_EXPAND_SZ value keeps %HOME%
// unexpanded.
TEST(Nxreg, AddQueryDeleteAgainstTheProgramsStore) {
  TempEnv env;
  const std::string key = "HKCU\\Software\\Nebrix\\Nebrix.Disk.2";
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"add", key, "/v", "ALState", "/t", "REG_DWORD", "/d", "0x10"}).exitCode, 0);
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"add", key, "/v", "SyncManPath", "/t", "REG_EXPAND_SZ", "/d", "%HOME%/Диск"}).exitCode, 0);
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"}).exitCode, 0);
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"add", key, "/v", "Channel", "/t", "REG_SZ", "/d", "beta channel"}).exitCode, 0);
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"add", key, "/v", "Big", "/t", "REG_QWORD", "/d", "0x100000000"}).exitCode, 0);

  std::uint32_t state = 0;
  EXPECT_TRUE(sys::GetDwordValue(sys::GetProductKeyPath(), L"ALState", state, sys::HKCU));
  EXPECT_EQ(state, 16u);
  std::wstring path;
  EXPECT_TRUE(sys::GetStringValue(sys::GetProductKeyPath(), L"SyncManPath", path, sys::HKCU));
  EXPECT_EQ(path, L"%HOME%/Диск");

  // The key is given in different letter case, yet query finds it. Each value is printed as four
  // blanks, then name, type and data, with binary data in upper-case hex.
  const auto all = RunProgram(NXREG_BINARY, {"query", "hkcu\\software\\NEBRIX\\nebrix.disk.2"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_NE(all.out.find("    ALState    REG_DWORD    0x10\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("    SyncManPath    REG_EXPAND_SZ    %HOME%/Диск\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("    Blob    REG_BINARY    00FF10\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("    Channel    REG_SZ    beta channel\n"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("    Big    REG_QWORD    0x100000000\n"), std::string::npos) << all.out;
  std::uint32_t big = 0;
  // 0x100000000 is 2^32, one past the DWORD range, so it is stored as an 8-byte REG_QWORD.
  EXPECT_FALSE(sys::GetDwordValue(sys::GetProductKeyPath(), L"Big", big, sys::HKCU)) << "8 bytes are no DWORD";

  EXPECT_EQ(RunProgram(NXREG_BINARY, {"delete", key, "/v", "Blob", "/f"}).exitCode, 0);
  // After the delete, querying that value fails with 1, as does a key that was never created.
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"query", key, "/v", "Blob"}).exitCode, 1);
  EXPECT_EQ(RunProgram(NXREG_BINARY, {"query", "HKLM\\Software\\Nowhere"}).exitCode, 1);
}

// Each request must fail with exit code 2 and print usage on stderr. The cases are an add on HKCR
// with no type or data, 4294967296 (2^32, too large for REG_DWORD), binary data abc that is not
// whole hex bytes, and an unknown verb.
TEST(Nxreg, RefusesBadRequests) {
  TempEnv env;
  const std::vector<std::vector<std::string>> cases = {
      {"add", "HKCR\\Software", "/v", "x"},
      {"add", "HKCU\\Software", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
      {"add", "HKCU\\Software", "/v", "x", "/t", "REG_BINARY", "/d", "abc"},
      {"frobnicate", "HKCU\\Software"},
  };
  for (const auto& args : cases) {
    const auto r = RunProgram(NXREG_BINARY, args);
    EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
}

}  // namespace
