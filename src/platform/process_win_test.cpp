// The Windows process layer with a real child: the recorder, a program that
// writes down the command line it was given.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/text.h"
#include "support/temp_env.h"
#include "support/unshared_file.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;

// A copy of the recorder of the sandbox's own, and what it recorded.
struct Recorder {
  explicit Recorder(TempEnv& env) : path(env.Path("bin/recorder.exe")) {
    std::filesystem::create_directories(std::filesystem::u8path(env.Path("bin")));
    std::filesystem::copy_file(NXRECORDER_EXE, std::filesystem::u8path(path));
  }
  std::wstring Quoted() const { return L"\"" + FromUtf8(path) + L"\""; }
  std::string LastLine() const {
    std::string lines = ReadFile(path + ".args");
    if (!lines.empty()) lines.pop_back();
    return lines.substr(lines.rfind('\n') + 1);
  }
  std::string path;
};

// A package, from its download to its start, cannot be renamed away or
// replaced; what starts is the file held.
TEST(ProcessWin, AHeldPackageCannotBeSwappedAndStartsFromItsHandle) {
  TempEnv env;
  const Recorder recorder(env);
  const std::string package = env.Path("bin/package.exe");
  File writer = OpenFile(package, kOpenRead | kOpenWrite | kOpenCreate | kOpenDenyOthersChanges);
  ASSERT_TRUE(writer.WriteAll(ReadFile(recorder.path)));
  const std::wstring moved = FromUtf8(env.Path("bin/moved.exe"));
  EXPECT_FALSE(::MoveFileExW(FromUtf8(package).c_str(), moved.c_str(), 0));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const File image = ReopenToStart(std::move(writer));
  ASSERT_TRUE(image.valid());
  EXPECT_FALSE(::MoveFileExW(FromUtf8(package).c_str(), moved.c_str(), 0));
  EXPECT_FALSE(OpenFile(package, kOpenWrite).valid());
  const ProcessId pid = SpawnImage(image, FromUtf8(package), L"\"" + FromUtf8(package) + L"\" held");
  ASSERT_NE(pid, 0);
  EXPECT_EQ(WaitForExitCode(pid), 0);
  EXPECT_NE(ReadFile(package + ".args").find("held"), std::string::npos);
}

// A child nobody waits for is let go: once it ended, no handle of ours
// keeps its process object (and its id) alive.
TEST(ProcessWin, AForgottenChildIsNotHeldAfterItEnds) {
  TempEnv env;
  const Recorder recorder(env);
  const ProcessId pid = SpawnCommandLine(recorder.Quoted() + L" once");
  ASSERT_NE(pid, 0);
  ForgetProcess(pid);
  for (int i = 0; i < 100 && ReadFile(recorder.path + ".args").empty(); ++i) ::Sleep(50);
  ::Sleep(500);  // the recorder has ended
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  EXPECT_EQ(process, nullptr) << "a handle of ours still holds the ended child";
  if (process) ::CloseHandle(process);
}

// The child splits its command line itself: it must get exactly ours.
TEST(ProcessWin, TheCommandLineReachesTheChildUnchanged) {
  TempEnv env;
  const Recorder recorder(env);
  const std::wstring tails[] = {
      L"",
      L" -retranslate -settoken \"\"",
      L"  two  spaces  ",
      L" \"quoted arg\" -x \"a\\\\\" \\\"b\" tail\\",
      L" " + FromUtf8("\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA \xF0\x9F\x98\x80"),  // Cyrillic, and outside the basic plane
  };
  for (const std::wstring& tail : tails) {
    const std::wstring commandLine = recorder.Quoted() + tail;
    const ProcessId pid = SpawnCommandLine(commandLine);
    ASSERT_NE(pid, 0) << GetLastError();
    EXPECT_EQ(WaitForExitCode(pid), 0);
    EXPECT_EQ(recorder.LastLine(), ToUtf8(commandLine));
  }
}

TEST(ProcessWin, ExitCodesComeBackWhole) {
  TempEnv env;
  const Recorder recorder(env);
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0", 0}, {"7", 7}, {"259", 259}, {"0xC0000005", static_cast<std::int32_t>(0xC0000005)}};
  for (const auto& [code, expected] : cases) {
    env.Set("NXRECORDER_EXIT", code);
    const ProcessId pid = SpawnCommandLine(recorder.Quoted());
    ASSERT_NE(pid, 0);
    EXPECT_EQ(WaitForExitCode(pid), expected) << code;
  }
}

// A handle we made inheritable stays ours: the child gets none.
TEST(ProcessWin, AStartedProgramInheritsNoHandleOfOurs) {
  TempEnv env;
  const Recorder recorder(env);
  const std::string locked = env.Path("locked");
  File file = testing_support::OpenUnshared(locked, /*create=*/true, /*inheritable=*/true);
  ASSERT_TRUE(file.valid());
  env.Set("NXRECORDER_SLEEP_MS", "3000");
  const ProcessId pid = SpawnCommandLine(recorder.Quoted());
  ASSERT_NE(pid, 0);
  file = File();
  // Opened without sharing: only possible when no handle of the file is left.
  const File again = testing_support::OpenUnshared(locked, /*create=*/false, /*inheritable=*/false);
  EXPECT_TRUE(again.valid()) << "the child holds our file: " << GetLastError();
  EXPECT_EQ(WaitForExitCode(pid), 0);
}

TEST(ProcessWin, TheProcessListKnowsTheChildAndItsImage) {
  TempEnv env;
  const Recorder recorder(env);
  env.Set("NXRECORDER_SLEEP_MS", "2000");
  const std::vector<ProcessEntry> before = EnumerateProcesses();
  const ProcessId pid = SpawnCommandLine(recorder.Quoted());
  ASSERT_NE(pid, 0);
  const std::vector<ProcessEntry> after = EnumerateProcesses();
  EXPECT_TRUE(ProcessExists(pid));
  EXPECT_EQ(ToLower(ProcessImagePath(pid)), ToLower(FromUtf8(recorder.path)));
  EXPECT_EQ(FindNewProcess(before, after, ToLower(FromUtf8(recorder.path))), pid) << "found ignoring letter case";
  bool listed = false;
  for (const ProcessEntry& entry : after) listed = listed || (entry.pid == pid && entry.parentPid == CurrentProcessId());
  EXPECT_TRUE(listed) << "the child is listed with us as its parent";
  EXPECT_EQ(WaitForExitCode(pid), 0);
  EXPECT_FALSE(ProcessExists(pid));
}

TEST(ProcessWin, AMissingProgramIsAnErrorOfItsOwn) {
  TempEnv env;
  EXPECT_EQ(SpawnCommandLine(L"\"" + FromUtf8(env.Path("absent.exe")) + L"\" -x"), 0);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(WaitForExitCode(987654), -1) << "no such process";
}

}  // namespace
}  // namespace platform
