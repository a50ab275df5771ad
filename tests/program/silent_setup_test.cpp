// The whole road with the real program: a silent setup from the servers to
// the started client, and the client-start run with an embedded tag.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/md5.h"
#include "support/run_program.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "sys/registry.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunSetupProgram;
using testing_support::TempEnv;
using testing_support::TestPki;
using testing_support::TestService;
using testing_support::WriteFile;

// The client writes its file after the shell has created it empty: wait for
// whole lines, not for the file alone.
std::string WaitForFile(const std::string& path) {
  std::string content;
  // Polls up to 100 times, 50 ms apart (about five seconds), and returns the last read even when
  // it is empty or lacks its final newline, so a client that never writes shows up as a failed
  // comparison, not a hang.
  for (int i = 0; i < 100; ++i) {
    content = FileExists(path) ? ReadFile(path) : std::string();
    if (!content.empty() && content.back() == '\n') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return content;
}

// Each test gets its own TempEnv. The constructor puts a shell script in place of the client,
// which writes its arguments one per line to client-args, and records its path as SyncManPath
// under the product key in HKCU, where the tests expect the program to find the client.
class SilentSetupTest : public ::testing::Test {
 protected:
  SilentSetupTest() {
    env_.Set("LC_ALL", "C.UTF-8");
    // A client that records how it was started.
    WriteFile(ClientPath(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("client-args") + "\n");
    ::chmod(ClientPath().c_str(), 0755);
    // The narrow path is widened byte by byte, one wchar_t per char.
    const std::string client = ClientPath();
    sys::SetStringValue(sys::GetProductKeyPath(), L"SyncManPath", std::wstring(client.begin(), client.end()), sys::HKCU);
  }
  std::string ClientPath() const { return env_.Path("client/nebrix-disk"); }
  void UseServers(const std::string& production) {
    testing_support::MakeTestServices(env_.Path("svc.ini"), "click_host=127.0.0.1:9\ndist_test=https://127.0.0.1:9/\n"
                                                            "dist_production=" + production);
    env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  }
  // Read whole on each call, both for failure messages and for searching the program's recorded
  // actions.
  std::string Log() const { return ReadFile(env_.LogDirectory() + "NebrixDiskSetup.log"); }
  TempEnv env_;
};

// The run folders (with their packages) in the sandbox, by path.
std::vector<std::string> RunFolders(const std::string& root) {
  std::vector<std::string> found;
  // The walk is recursive, so a run- folder at any depth under the root counts; rfind at position
  // 0 is a prefix test.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory() && entry.path().filename().string().rfind("run-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// A setup killed during its download leaves its package behind; the next
// run removes it, but never the folder of a run that still lives.
TEST_F(SilentSetupTest, ThePackageOfAKilledRunGoesWithTheNextRun) {
  const std::string dist = env_.Path("dist/share/dist");
  std::filesystem::create_directories(dist);
  // Three million bytes of padding make about 184 chunks of 16384 bytes; at 40 ms a chunk, that is
  // some 7.4 seconds of download.
  WriteFile(env_.Path("installer.sh"), "#!/bin/sh\nexit 0\n" + std::string(3'000'000, '#'));
  // The signed output is stored under the name the program downloads from share/dist.
  ASSERT_EQ(RunProgram(NXSIGN_BINARY, {"sign", "--cert", TestPki("signer.pem"), "--key", TestPki("signer.key"),
                                       env_.Path("installer.sh"), dist + "/NebrixDisk30Setup_x64.exe"})
                .exitCode,
            0);
  TestService service(env_, {"server-nebrix", false, {"dist:0:" + env_.Path("dist")}});
  UseServers("https://127.0.0.1:" + std::to_string(service.Port("dist")) + "/");
  // Slow enough (about seven seconds) that the second run still downloads
  // when the third has finished, even on a loaded machine.
  service.SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 16384, "chunk_delay_ms": 40}])");

  // Both runs start without waiting, so they download side by side under the slow rule.
  const int killed = testing_support::StartSetupProgram({"-silent"});
  const int living = testing_support::StartSetupProgram({"-silent"});
  // Both runs have begun to receive their package (under the slow rule).
  const auto receiving = [&] {
    int count = 0;
    for (const std::string& folder : RunFolders(env_.root())) {
      for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.is_regular_file() && file.file_size() > 0) {
          ++count;
          break;
        }
      }
    }
    return count;
  };
  // Waits up to 400 times 25 ms (ten seconds) for both downloads to begin.
  for (int i = 0; i < 400 && receiving() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(receiving(), 2) << "both runs download";
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  // SIGKILL leaves the killed run no chance to clean up, so its folder sits beside the living one.
  EXPECT_EQ(RunFolders(env_.root()).size(), 2u) << "the killed run left its folder";

  // A third run comes while the second still downloads.
  service.SetRules("[]");
  // With the rules cleared, the third run's download is not slowed, so it can end while the second
  // run still downloads.
  EXPECT_EQ(RunSetupProgram({"-silent"}).exitCode, 0) << Log();
  const auto left = RunFolders(env_.root());
  // Exactly one folder is left: the dead run's folder and the third run's own are gone, and the
  // living run's stays.
  ASSERT_EQ(left.size(), 1u) << "the killed run's folder went, the living one's stays";
  int status = 0;
  ::waitpid(living, &status, 0);
  // Once the living run exits with 0, no run folder remains, so a finished run removes its own.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(RunFolders(env_.root()).empty());
}

TEST_F(SilentSetupTest, FromTheServersToTheStartedClient) {
  const std::string dist = env_.Path("dist/share/dist");
  const std::string body = "ExpQ1=1\n";
  // The Hash line holds the MD5 of the body plus one more newline, that is, of "ExpQ1=1\n\n".
  WriteFile(dist + "/NebrixDiskSetup.config", body + "Hash=" + platform::Md5Hex(body + "\n") + "\n");
  // The installer is a script that writes each argument on its own line to installer-args.
  WriteFile(env_.Path("installer.sh"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("installer-args") + "\nexit 0\n");
  ASSERT_EQ(RunProgram(NXSIGN_BINARY, {"sign", "--cert", TestPki("signer.pem"), "--key", TestPki("signer.key"),
                                       env_.Path("installer.sh"), dist + "/NebrixDisk30Setup_x64.exe"})
                .exitCode,
            0);
  TestService service(env_, {"server-nebrix", false, {"dist:0:" + env_.Path("dist")}});
  UseServers("https://127.0.0.1:" + std::to_string(service.Port("dist")) + "/");

  const auto run = RunSetupProgram({"-silent", "-launchdisk", "-nodesktop"});
  EXPECT_EQ(run.exitCode, 0) << Log();
  // One argument per line: -install, 0, an empty argument shown as a blank line,
  // -disablestartprogram, then the run's own -silent and -nodesktop.
  EXPECT_EQ(ReadFile(env_.Path("installer-args")), "-install\n0\n\n-disablestartprogram\n-silent\n-nodesktop\n");
  // The log must record the program starting itself again with -startdisk, an empty token and
  // -nosendtelemetry.
  EXPECT_NE(Log().find("ACTION Start [\"" + std::string(NEBRIX_SETUP_BINARY) +
                       "\" -startdisk -settoken \"\" -nosendtelemetry]"),
            std::string::npos)
      << Log();
  // The client itself is started with -aftersetup alone, and DiskStartAfterSetup must read 1
  // afterwards.
  EXPECT_EQ(WaitForFile(env_.Path("client-args")), "-aftersetup\n");
  std::uint32_t started = 0;
  EXPECT_TRUE(sys::GetDwordValue(sys::GetProductKeyPath(), L"DiskStartAfterSetup", started, sys::HKCU));
  EXPECT_EQ(started, 1u);
}

TEST_F(SilentSetupTest, TheClientStartRunTakesTheEmbeddedTag) {
  const std::string tagged = env_.Path("NebrixDiskSetup");
  // nxtag writes a copy of the setup binary to tagged with the JSON tag embedded; the tag's nxuid,
  // date and src are later checked as SetupID, SetupDDate and SetupSrc.
  ASSERT_EQ(RunProgram(NXTAG_BINARY, {NEBRIX_SETUP_BINARY, tagged,
                                      R"({"key":"","nxuid":"dl-42","date":"2026-12-01","src":"partner-site"})"})
                .exitCode,
            0);
  // Values set beforehand: SetupDDate must be overwritten by the tag's date, and ParentBrowserPath
  // must be gone after the run.
  sys::SetProductString(L"ParentBrowserPath", L"/usr/bin/firefox");
  sys::SetProductString(L"SetupDDate", L"old");
  UseServers("https://127.0.0.1:9/");
  const auto run = RunProgram(tagged, {"-startdisk", "-settoken", "T0KEN", "-authorize", "-nosendtelemetry"});
  EXPECT_EQ(run.exitCode, 0);
  // -aftersetup lands between the token and -authorize.
  EXPECT_EQ(WaitForFile(env_.Path("client-args")), "-settoken\nT0KEN\n-aftersetup\n-authorize\n");
  // nxreg lists the key's values, each on a line indented by four spaces with name, type and data,
  // and the finds below match those lines whole.
  const auto query = RunProgram(NXREG_BINARY, {"query", "HKCU\\Software\\Nebrix\\Nebrix.Disk.2"});
  EXPECT_NE(query.out.find("    SetupID    REG_SZ    dl-42\n"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("    SetupDDate    REG_SZ    2026-12-01\n"), std::string::npos) << query.out;
  EXPECT_NE(query.out.find("    SetupSrc    REG_SZ    partner-site\n"), std::string::npos) << query.out;
  EXPECT_EQ(query.out.find("ParentBrowserPath"), std::string::npos) << query.out;

  // Without a tag the values go.
  std::filesystem::remove(env_.Path("client-args"));
  // client-args is removed first so that WaitForFile cannot return the first run's arguments; this
  // run uses the untagged build.
  EXPECT_EQ(RunSetupProgram({"-startdisk", "-nosendtelemetry"}).exitCode, 0);
  std::wstring value;
  EXPECT_FALSE(sys::GetStringValue(sys::GetProductKeyPath(), L"SetupID", value, sys::HKCU));
  EXPECT_EQ(WaitForFile(env_.Path("client-args")), "-aftersetup\n");
}

TEST_F(SilentSetupTest, RetranslateRestartsTheClientWithTheTokenAndExit) {
  UseServers("https://127.0.0.1:9/");
  const auto run = RunSetupProgram({"-retranslate", "-settoken", "abc", "-nolicence", "-nosendtelemetry"});
  EXPECT_EQ(run.exitCode, 0);
  // Unlike the -startdisk runs, the client gets the token followed by -exit, with no -aftersetup.
  EXPECT_EQ(WaitForFile(env_.Path("client-args")), "-settoken\nabc\n-exit\n");
  std::wstring shown;
  EXPECT_TRUE(sys::GetStringValue(sys::GetProductKeyPath(), L"ShowWizard", shown, sys::HKCU));
  EXPECT_EQ(shown, L"licenced") << "written before the client starts";
}

// "-uselocalinstaller" runs the package beside the program only when it is
// a signed regular file that nobody else can change.
TEST_F(SilentSetupTest, ALocalInstallerIsCheckedLikeADownloadedOne) {
  UseServers("https://127.0.0.1:9/");
  const std::string folder = env_.Path("local");
  std::filesystem::create_directories(folder);
  // The program is copied into a folder of its own, so the package beside it is the one each case
  // prepares.
  std::filesystem::copy_file(NEBRIX_SETUP_BINARY, folder + "/NebrixDiskSetup");
  const std::string package = folder + "/NebrixDisk30Setup_x64.exe";
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("installer-args") + "\nexit 0\n";
  WriteFile(env_.Path("installer.sh"), script);
  struct Case {
    const char* name;
    bool sign;
    unsigned mode;
    bool runs;
  };
  // Modes 0775 and 0757 make the package writable by the group and by others; only the signed
  // package with 0755 is expected to run.
  const Case cases[] = {
      {"unsigned", false, 0755, false},
      {"signed, writable by the group", true, 0775, false},
      {"signed, writable by others", true, 0757, false},
      {"signed and ours alone", true, 0755, true},
  };
  for (const Case& c : cases) {
    // Each case starts with no package and no argument file; remove on a missing file returns
    // false and throws nothing.
    std::filesystem::remove(package);
    std::filesystem::remove(env_.Path("installer-args"));
    // Signed or written plain, the package gets its mode from the chmod that follows, so the mode
    // is exact whatever the umask left.
    if (c.sign) {
      ASSERT_EQ(RunProgram(NXSIGN_BINARY, {"sign", "--cert", TestPki("signer.pem"), "--key", TestPki("signer.key"),
                                           env_.Path("installer.sh"), package})
                    .exitCode,
                0);
    } else {
      WriteFile(package, script);
    }
    ::chmod(package.c_str(), c.mode);
    const auto run = RunProgram(folder + "/NebrixDiskSetup", {"-silent", "-uselocalinstaller", "-nosendtelemetry"});
    // A refused package ends the run with 1, and the installer never writes its argument file.
    EXPECT_EQ(run.exitCode, c.runs ? 0 : 1) << c.name;
    EXPECT_EQ(FileExists(env_.Path("installer-args")), c.runs) << c.name;
  }
}

}  // namespace
