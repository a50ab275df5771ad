// What the Windows platform layer reads from the system: its version and
// session, the known and temporary folders, version resources, error
// texts, digests and random bytes, and the named mutex.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/error_codes.h"
#include "platform/known_folders.h"
#include "platform/md5.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "platform/random.h"
#include "platform/system_info.h"
#include "platform/temp_folder.h"
#include "platform/text.h"
#include "platform/version_info.h"
#include "support/temp_env.h"

namespace platform {
namespace {

using testing_support::TempEnv;
using testing_support::WriteFile;

// The test prefix reports Windows 10 on a 64-bit machine: the 32-bit build
// runs under WOW64 there, the 64-bit one natively.
TEST(SystemWin, TheSystemAsTheProgramSeesIt) {
  const SystemVersion version = GetSystemVersion();
  EXPECT_EQ(version.major, 10u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(MachineArchitecture(), "x86_64");
  EXPECT_EQ(IsWow64Process(), sizeof(void*) == 4);
  const std::wstring session = LoginSessionName();
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(session.find_first_not_of(L"0123456789"), std::wstring::npos) << ToUtf8(session);
  EXPECT_FALSE(HostName().empty());
}

TEST(SystemWin, KnownAndTemporaryFolders) {
  TempEnv env;
  for (KnownFolder folder : {KnownFolder::LocalAppData, KnownFolder::RoamingAppData, KnownFolder::ProgramData,
                             KnownFolder::Profile}) {
    const std::wstring path = GetKnownFolderPath(folder);
    EXPECT_TRUE(IsAbsolutePath(path)) << ToUtf8(path);
    EXPECT_NE(path.back(), L'\\') << "no trailing separator";
  }
  EXPECT_TRUE(EndsWithNoCase(GetKnownFolderPath(KnownFolder::LocalAppData), L"\\AppData\\Local"));
  EXPECT_EQ(GetTempDirectory(), FromUtf8(env.Path("tmp")) + L"\\") << "TMP names it";
  EXPECT_TRUE(CreateDirectories(FromUtf8(env.Path("a/b/c"))));
  WriteFile(env.Path("file"), "x");
  EXPECT_FALSE(CreateDirectories(FromUtf8(env.Path("file/sub")))) << "a file in the way";
}

TEST(SystemWin, VersionResources) {
  TempEnv env;
  const auto version = GetFileVersion(NEBRIX_SETUP_EXE);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 3);
  EXPECT_EQ(version->minor, 0);
  EXPECT_EQ(version->build, 5);
  EXPECT_EQ(version->revision, 2299);
  WriteFile(env.Path("text.exe"), "MZ not really");
  for (const std::string& path : {env.Path("text.exe"), env.Path("absent.exe"), env.Path("")}) {
    EXPECT_FALSE(GetFileVersion(path)) << path;
  }
  EXPECT_FALSE(GetFileVersion(NXRECORDER_EXE)) << "a program without a version resource";
}

TEST(SystemWin, ErrorTextsDigestsAndRandomBytes) {
  const std::wstring notFound = ErrorMessage(kErrorFileNotFound);
  ASSERT_GE(notFound.size(), 3u);
  EXPECT_EQ(notFound.substr(notFound.size() - 2), L"\r\n") << "as the system gives it";
  EXPECT_EQ(ErrorMessage(0x2FFFFFFF), L"") << "a code without a message";
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex(std::string(3 << 20, 'a')).size(), 32u);
  unsigned char first[32] = {}, second[32] = {};
  ASSERT_TRUE(RandomBytes(first, sizeof first));
  ASSERT_TRUE(RandomBytes(second, sizeof second));
  EXPECT_NE(std::string(first, first + 32), std::string(second, second + 32));
}

// The guard of another thread stands for another wizard's (a mutex is
// owned by a thread).
NamedMutex::Result TryOnAnotherThread(const std::wstring& name) {
  NamedMutex::Result result{};
  std::thread([&] { result = NamedMutex(name).TryAcquire(); }).join();
  return result;
}

TEST(SystemWin, ANamedMutexHasOneHolderUntilItGoes) {
  const std::wstring name = L"EB73A3BC-D90F-4935-9FD9-62B371BF0A82SessionId-test";
  auto first = std::make_unique<NamedMutex>(name);
  ASSERT_EQ(first->TryAcquire(), NamedMutex::Result::Acquired);
  EXPECT_EQ(first->TryAcquire(), NamedMutex::Result::Acquired) << "asking again keeps it";
  EXPECT_EQ(TryOnAnotherThread(name), NamedMutex::Result::HeldElsewhere);
  EXPECT_EQ(TryOnAnotherThread(name + L"2"), NamedMutex::Result::Acquired) << "another session's";
  first.reset();
  EXPECT_EQ(TryOnAnotherThread(name), NamedMutex::Result::Acquired) << "free once its holder let go";
}

TEST(SystemWin, AMutexThatMerelyExistsIsFreeAndAHolderReleasesItsOwn) {
  const std::wstring name = L"EB73A3BC-D90F-4935-9FD9-62B371BF0A82SessionId-exists";
  // Another program opened the session's mutex, owning nothing: no wizard runs.
  const HANDLE bystander = ::CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(bystander, nullptr);
  EXPECT_EQ(TryOnAnotherThread(name), NamedMutex::Result::Acquired);
  // The holder (its thread gone since) released the mutex: it was not
  // abandoned, which would tell the next owner that its holder crashed.
  EXPECT_EQ(::WaitForSingleObject(bystander, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ::ReleaseMutex(bystander);
  ::CloseHandle(bystander);
}

}  // namespace
}  // namespace platform
