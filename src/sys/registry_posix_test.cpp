// The Linux stand-in's own properties: a database per root, damaged files,
// concurrent writers, permissions, the login session.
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

// The product key path, which the tests below write to directly.
constexpr wchar_t kKey[] = L"Software\\Nebrix\\Nebrix.Disk.2";

RegistryValue Raw(std::uint32_t type, std::vector<std::uint8_t> bytes) { return RegistryValue{type, std::move(bytes)}; }

class RegistryStoreTest : public ::testing::Test {
 protected:
  void Put(const wchar_t* name, const RegistryValue& value, RegistryRoot root = HKCU) {
    ASSERT_TRUE(platform::SetRegistryValue(root, kKey, name, value));
  }
  TempEnv env_;
};

// Each root has its own database file. The user file must be readable and writable only by its
// owner.
TEST_F(RegistryStoreTest, RootsAreSeparateDatabases) {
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

// A file of 4096 'x' bytes is not a database. Reads fail without touching `out`, and the failed
// write must leave the file byte-identical.
TEST_F(RegistryStoreTest, ADamagedDatabaseReadsAsAbsentAndIsNotReplaced) {
  const std::string path = env_.Path("home/.config/registry/user.db");
  WriteFile(path, std::string(4096, 'x'));
  std::wstring out = L"keep";
  EXPECT_FALSE(GetStringValue(kKey, L"SyncManPath", out, HKCU));
  SetStringValue(kKey, L"SyncManPath", L"new", HKCU);  // fails, silently
  EXPECT_EQ(ReadFile(path), std::string(4096, 'x')) << "the file is left for the user to inspect";
}

// Four forked processes each write 25 distinct names into one key; the parent then expects all 100
// values. A lost update under concurrent writers would show as a smaller count.
TEST_F(RegistryStoreTest, ConcurrentProcessesLoseNoWrite) {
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
        // The write comes first in the expression, so every value is attempted even after an
        // earlier failure.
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

// Root writes the machine value first. The child then drops to uid and gid 65534 and must still
// read that value but fail to replace it.
TEST_F(RegistryStoreTest, AnOrdinaryUserCannotWriteTheMachineStore) {
  SetStringValue(kKey, L"TempUpdateChannel", L"root", HKLM);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  ::chmod(env_.root().c_str(), 0755);
  ::chmod(env_.Path("sysroot").c_str(), 0755);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit code 3 marks a failure to drop privileges, which is distinct from a wrong result.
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

// XDG_SESSION_ID is set through TempEnv, and MakeSessionName appends it only when `withSession` is
// true.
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
