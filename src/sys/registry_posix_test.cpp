#include "sys/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/registry_store.h"
#include "support/temp_env.h"

namespace sys {
namespace {

using platform::QueryRegistryValue;
using platform::RegistryValue;
using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

constexpr wchar_t kKey[] = L"Software\\Nebrix\\Nebrix.Disk.2";

RegistryValue Raw(std::uint32_t type, std::vector<std::uint8_t> bytes) { return RegistryValue{type, std::move(bytes)}; }

class RegistryTest : public ::testing::Test {
 protected:
  void Put(const wchar_t* name, const RegistryValue& value, RegistryRoot root = HKCU) {
    ASSERT_TRUE(platform::SetRegistryValue(root, kKey, name, value));
  }
  TempEnv env_;
};

TEST_F(RegistryTest, StringsRoundTripAndKeepTheirBytes) {
  SetStringValue(kKey, L"SyncManPath", L"/opt/Диск/disk", HKCU);
  std::wstring out = L"preset";
  ASSERT_TRUE(GetStringValue(kKey, L"SyncManPath", out, HKCU));
  EXPECT_EQ(out, L"/opt/Диск/disk");
  const auto raw = QueryRegistryValue(HKCU, kKey, L"SyncManPath");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, platform::kRegSz);
  EXPECT_EQ(raw->data.size(), (14u + 1u) * 2u) << "UTF-16LE with its terminating zero";
}

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCase) {
  SetStringValue(L"SOFTWARE\\nebrix\\NEBRIX.DISK.2", L"RootFodler", L"/home/u/Диск", HKCU);
  std::wstring out;
  EXPECT_TRUE(GetStringValue(kKey, L"rootfodler", out, HKCU));
  EXPECT_EQ(out, L"/home/u/Диск");
  SetStringValue(kKey, L"ROOTFODLER", L"second", HKCU);
  const auto values = platform::ListRegistryValues(HKCU, kKey);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->size(), 1u) << "one value, whatever the spelling";
  EXPECT_EQ((*values)[0].name, L"RootFodler") << "the first spelling stays";
}

TEST_F(RegistryTest, StringReadsFollowTheStoredBytes) {
  struct Case {
    const char* what;
    RegistryValue value;
    bool found;
    std::wstring text;
  };
  const Case cases[] = {
      {"zero bytes", Raw(platform::kRegSz, {}), false, L"untouched"},
      {"just a terminator", Raw(platform::kRegSz, {0, 0}), true, L""},
      {"odd size", Raw(platform::kRegSz, {'a', 0, 0}), false, L"untouched"},
      {"no terminator", Raw(platform::kRegSz, {'a', 0, 'b', 0}), false, L"untouched"},
      {"embedded zero", Raw(platform::kRegSz, {'a', 0, 0, 0, 'b', 0, 0, 0}), true, L"a"},
      {"expand string as stored", Raw(platform::kRegExpandSz, {'%', 0, 'X', 0, '%', 0, 0, 0}), true, L"%X%"},
      {"wrong type", Raw(platform::kRegBinary, {'a', 0, 0, 0}), false, L"untouched"},
      {"surrogate pair", Raw(platform::kRegSz, {0x3D, 0xD8, 0x00, 0xDE, 0, 0}), true, L"\U0001F600"},
  };
  for (const Case& c : cases) {
    Put(L"Value", c.value);
    std::wstring out = L"untouched";
    EXPECT_EQ(GetStringValue(kKey, L"Value", out, HKCU), c.found) << c.what;
    EXPECT_EQ(out, c.text) << c.what;
  }
}

TEST_F(RegistryTest, DwordReadsFollowTheStoredBytes) {
  struct Case {
    const char* what;
    RegistryValue value;
    bool found;
    std::uint32_t out;
  };
  const Case cases[] = {
      {"dword", Raw(platform::kRegDword, {0x78, 0x56, 0x34, 0x12}), true, 0x12345678},
      {"qword of 8 bytes", Raw(platform::kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}), false, 0xAAAAAAAA},
      {"binary of 8 bytes", Raw(platform::kRegBinary, {1, 2, 3, 4, 5, 6, 7, 8}), false, 0xAAAAAAAA},
      // A short value of another type still lands in the preset out value.
      {"string of 2 bytes", Raw(platform::kRegSz, {0x31, 0x00}), false, 0xAAAA0031},
  };
  for (const Case& c : cases) {
    Put(L"State", c.value);
    std::uint32_t out = 0xAAAAAAAA;
    EXPECT_EQ(GetDwordValue(kKey, L"State", out, HKCU), c.found) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
  SetDwordValue(kKey, L"State", 5, HKCU);
  EXPECT_EQ(QueryRegistryValue(HKCU, kKey, L"State")->data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST_F(RegistryTest, AbsentValuesLeaveTheOutputAlone) {
  std::wstring text = L"keep";
  std::uint32_t number = 7;
  EXPECT_FALSE(GetStringValue(kKey, L"Missing", text, HKLM)) << "no database yet";
  SetStringValue(kKey, L"Other", L"x", HKCU);
  EXPECT_FALSE(GetStringValue(kKey, L"Missing", text, HKCU));
  EXPECT_FALSE(GetDwordValue(L"Software\\Nowhere", L"Missing", number, HKCU));
  EXPECT_EQ(text, L"keep");
  EXPECT_EQ(number, 7u);
}

TEST_F(RegistryTest, DeletingFromAMissingKeyLeavesAnEmptyKey) {
  EXPECT_FALSE(platform::RegistryKeyExists(HKCU, L"Software\\Nebrix\\Fresh"));
  DeleteValue(L"Software\\Nebrix\\Fresh", L"Nothing", HKCU);
  EXPECT_TRUE(platform::RegistryKeyExists(HKCU, L"software\\NEBRIX\\fresh"));
  EXPECT_TRUE(platform::RegistryKeyExists(HKCU, L"Software\\Nebrix")) << "parents exist too";
  EXPECT_TRUE(platform::ListRegistryValues(HKCU, L"Software\\Nebrix\\Fresh")->empty());
}

TEST_F(RegistryTest, RootsAreSeparateDatabases) {
  SetStringValue(kKey, L"SyncManPath", L"machine", HKLM);
  SetStringValue(kKey, L"SyncManPath", L"user", HKCU);
  std::wstring out;
  GetStringValue(kKey, L"SyncManPath", out, HKLM);
  EXPECT_EQ(out, L"machine");
  EXPECT_TRUE(std::filesystem::exists(env_.Path("sysroot/var/lib/registry/machine.db")));
  EXPECT_TRUE(std::filesystem::exists(env_.Path("home/.config/registry/user.db")));
  const auto perms = std::filesystem::status(env_.Path("home/.config/registry/user.db")).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(RegistryTest, ADamagedDatabaseReadsAsAbsentAndIsNotReplaced) {
  const std::string path = env_.Path("home/.config/registry/user.db");
  WriteFile(path, std::string(4096, 'x'));
  std::wstring out = L"keep";
  EXPECT_FALSE(GetStringValue(kKey, L"SyncManPath", out, HKCU));
  SetStringValue(kKey, L"SyncManPath", L"new", HKCU);  // fails, silently
  EXPECT_EQ(ReadFile(path), std::string(4096, 'x')) << "the file is left for the user to inspect";
}

TEST_F(RegistryTest, ConcurrentProcessesLoseNoWrite) {
  constexpr int kProcesses = 4;
  constexpr int kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int v = 0; v < kValues; ++v) {
        const std::wstring name = L"P" + std::to_wstring(p) + L"V" + std::to_wstring(v);
        ok = platform::SetRegistryValue(HKCU, kKey, name, Raw(platform::kRegDword, {1, 0, 0, 0})) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(platform::ListRegistryValues(HKCU, kKey)->size(), static_cast<std::size_t>(kProcesses * kValues));
}

TEST_F(RegistryTest, AnOrdinaryUserCannotWriteTheMachineStore) {
  SetStringValue(kKey, L"TempUpdateChannel", L"root", HKLM);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  ::chmod(env_.root().c_str(), 0755);
  ::chmod(env_.Path("sysroot").c_str(), 0755);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::wstring out;
    const bool readable = GetTempUpdateChannel(out) && out == L"root";
    SetTempUpdateChannel(L"user");  // fails without a word
    const bool written = GetTempUpdateChannel(out) && out == L"user";
    ::_exit(readable && !written ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(SessionName, AppendsTheLoginSession) {
  TempEnv env;
  env.Set("XDG_SESSION_ID", "0");
  EXPECT_EQ(MakeSessionName(L"Base", true), L"BaseSessionId-0");
  EXPECT_EQ(MakeSessionName(L"Base", false), L"Base");
  env.Set("XDG_SESSION_ID", "c2");
  EXPECT_EQ(MakeSessionName(L"Base", true), L"BaseSessionId-c2");
}

}  // namespace
}  // namespace sys
