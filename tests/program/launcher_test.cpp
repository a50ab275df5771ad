// Starting real processes: the plain route and the desktop-user route.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "launch/desktop_user.h"
#include "launch/desktop_user_posix.h"
#include "launch/launcher.h"
#include "platform/text.h"
#include "support/temp_env.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::WriteFile;

// Converts the UTF-8 paths and strings the tests build into the wide strings the launch API takes.
std::wstring W(const std::string& s) { return platform::FromUtf8(s); }

TEST(Launcher, PlainStartQuotesThePathAndPassesArgumentsUnchanged) {
  TempEnv env;
  // The blank in the folder name means the program path itself needs quoting. The script writes
  // each argument on its own line into "args" beside itself, then exits 3.
  const std::string program = env.Path("dir with blanks/record");
  WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
  ::chmod(program.c_str(), 0755);
  auto launcher = launch::MakeLauncher(0);
  // The argument text should split into three arguments. They are -a, then "two words" grouped by
  // its quotes, then say"hi, where the backslash keeps the quote literal. With kLaunchWait the
  // script's exit code 3 comes back.
  EXPECT_EQ(launcher->Start(W(program), L"-a \"two words\" say\\\"hi", launch::kLaunchWait), 3);
  EXPECT_EQ(ReadFile(env.Path("dir with blanks/args")), "-a\ntwo words\nsay\"hi\n");
  EXPECT_EQ(launcher->Start(W(program), L"-x", 0), 0) << "without waiting the result is 0";
  try {
    // A program that does not exist raises LauncherException instead of returning a code, and the
    // message keeps the CreateProcessW form with error 2.
    launcher->Start(W(env.Path("missing")), L"", launch::kLaunchWait);
    ADD_FAILURE() << "no exception";
  } catch (const launch::LauncherException& e) {
    EXPECT_STREQ(e.what(), "CreateProcessW failed with error 2");
    EXPECT_STREQ(e.ClassName(), "LauncherException");
  }
}

// A child nobody waits for is reaped when it ends, not left a zombie for
// the rest of the run.
TEST(Launcher, AChildStartedWithoutWaitingLeavesNoZombie) {
  TempEnv env;
  // The shell writes its own pid ($$), which is the started child's pid, so the test can find the
  // child under /proc.
  const std::string pidFile = env.Path("pid");
  const std::string program = env.Path("child");
  WriteFile(program, "#!/bin/sh\necho $$ > " + pidFile + "\nexit 0\n");
  ::chmod(program.c_str(), 0755);
  launch::MakeLauncher(0)->Start(W(program), L"", 0);
  std::string pid;
  // Polls up to 100 times, 20 ms apart (about 2 s), until the child has written its pid.
  for (int i = 0; i < 100 && (pid = ReadFile(pidFile)).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(pid.empty());
  // Drops the newline that echo appended.
  pid.pop_back();
  // Gives the child time to exit and to be reaped before its /proc entry is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string stat = ReadFile("/proc/" + pid + "/stat");
  // In /proc/<pid>/stat the state follows the closing parenthesis of the name, so ") Z " marks a
  // zombie. An empty read means the pid is already gone.
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") == std::string::npos) << stat;
}

// A process of another user (uid 65534) standing for the desktop session.
class DesktopUserProcess {
 public:
  // Forks a child that takes uid and gid 65534 and execs /bin/sleep 30 with exactly four
  // environment variables. Exit 3 means the identity change failed and exit 4 means the exec
  // failed.
  explicit DesktopUserProcess(const std::string& home) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // The group is set first because after setuid the child no longer has root's right to change
      // it.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const std::string homeVar = "HOME=" + home;
      char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
      char* const envp[] = {const_cast<char*>(homeVar.c_str()), const_cast<char*>("LANG=uk_UA.UTF-8"),
                            const_cast<char*>("PATH=/usr/bin:/bin"), const_cast<char*>("SECRET=not passed"), nullptr};
      ::execve("/bin/sleep", argv, envp);
      ::_exit(4);
    }
    // Gives the child time to change identity and exec before the test uses its pid.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Kills and reaps the sleep so it neither outlives the test nor stays a zombie.
  ~DesktopUserProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(DesktopUser, RootStartsTheChildAsTheDesktopUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root";
  TempEnv env;
  // The root folder gets 0755 and shared gets 0777, so a uid 65534 process can reach shared and
  // the started shell can write out there.
  std::filesystem::create_directories(env.Path("shared"));
  ::chmod(env.root().c_str(), 0755);
  ::chmod(env.Path("shared").c_str(), 0777);
  DesktopUserProcess desktop(env.Path("shared"));
  const std::string out = env.Path("shared/out");
  // StartUsingPid starts the shell with the identity and session variables of the desktop process.
  // The shell writes its uid, then HOME, LANG and SECRET.
  const std::int32_t result = launch::StartUsingPid(
      L"/bin/sh", W("-c \"id -u > " + out + "; echo $HOME $LANG $SECRET >> " + out + "; exit 5\""),
      static_cast<std::uint32_t>(desktop.pid()), launch::kLaunchWait);
  EXPECT_EQ(result, 5);
  // SECRET was in the desktop process's environment yet prints nothing, and echo leaves no
  // trailing blank, which gives the exact line.
  EXPECT_EQ(ReadFile(out), "65534\n" + env.Path("shared") + " uk_UA.UTF-8\n")
      << "the user's id and session variables, nothing else of the caller's or the user's";
}

// Each failing call returns 0 or false and writes one fixed text to the stream. errors.str(L"")
// empties the stream between calls so each text is compared on its own.
TEST(DesktopUser, FailureTextsWithoutPrivilegesOrProcess) {
  std::wostringstream errors;
  EXPECT_EQ(launch::RunAsProcessUser(L"\"/bin/true\" ", static_cast<std::uint32_t>(::getpid()), false, errors), 0);
  EXPECT_EQ(errors.str(), L"AdjustTokenPrivileges failed for SeIncreaseQuotaPrivilege:  Error code: 1300\n");
  errors.str(L"");
  // Pid 999'999'999 is above any pid Linux hands out, so the desktop shell process cannot be
  // opened.
  EXPECT_EQ(launch::RunAsProcessUser(L"\"/bin/true\" ", 999'999'999, true, errors), 0);
  EXPECT_EQ(errors.str(), L"Can't open desktop shell process:  The parameter is incorrect.\r\n (Error # 87 = 0x00000057)");
  errors.str(L"");
  pid_t pid = 0;
  bool own = false;
  EXPECT_FALSE(launch::RunProcessAsExplorerUser(L"/bin/true", L"", 999'999'999, true, pid, own, errors));
  EXPECT_EQ(errors.str(), L"RunProcessAsExplorerUser failed: GetShellDispatch() FindWindowSW failed. Error code: 1168\n");
  try {
    // The same missing pid makes StartUsingPid throw LauncherSLException instead of returning a
    // code.
    launch::StartUsingPid(L"/bin/true", L"", 999'999'999, launch::kLaunchWait);
    ADD_FAILURE() << "no exception";
  } catch (const launch::LauncherSLException& e) {
    EXPECT_STREQ(e.what(), "StartUsingPid failed.");
  }
}

// When the given pid belongs to this very process, the program is started directly, and own comes
// back true along with the child's pid.
TEST(DesktopUser, OurOwnUsersSessionStartsTheProgramDirectly) {
  TempEnv env;
  pid_t pid = 0;
  bool own = false;
  std::wostringstream errors;
  ASSERT_TRUE(launch::RunProcessAsExplorerUser(L"/bin/sh", W("-c \"echo started > " + env.Path("mark") + "\""),
                                               static_cast<std::uint32_t>(::getpid()), true, pid, own, errors))
      << platform::ToUtf8(errors.str());
  ASSERT_NE(pid, 0);
  EXPECT_TRUE(own);
  // Waiting on the returned pid reaps the child and makes sure the shell has written mark before
  // it is read.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(ReadFile(env.Path("mark")), "started\n");
}

}  // namespace
