// Runs the real NebrixDiskSetup in a sandbox and checks what the user sees:
// exit codes, messages and the start of the log.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "platform/named_mutex.h"
#include "support/run_program.h"
#include "support/test_service.h"
#include "support/temp_env.h"
#include "sys/registry.h"
#include "telemetry/activity_store.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunSetupProgram;
using testing_support::TempEnv;
using testing_support::WriteFile;

// Registry key the version probe reads; SetWindowsVersion writes its three values under HKLM, so
// each case decides what the program sees.
constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class EntryTest : public ::testing::Test {
 protected:
  EntryTest() {
    // A fixed C locale keeps the English messages that the tests compare byte for byte;
    // UnsupportedSystemMessageIsInTheUsersLanguage overrides it.
    env_.Set("LC_ALL", "C.UTF-8");
    // Telemetry goes to a port where nobody listens: refused at once.
    testing_support::MakeTestServices(
        env_.Path("svc.ini"),
        "click_host=127.0.0.1:9\ndist_test=https://127.0.0.1:9/\ndist_production=https://127.0.0.1:9/\n"
        "log_collection=https://127.0.0.1:9/");
    // BadServiceConfigurationStopsBeforeAnythingRuns later rewrites this file or points the
    // variable at another path.
    env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  }

  // The probe's verdict depends on all three values together: 6.1 with "Service Pack 1" is
  // supported, while 6.1 with an empty service pack is not.
  void SetWindowsVersion(std::uint32_t major, std::uint32_t minor, const wchar_t* servicePack) {
    sys::SetDwordValue(kVersionKey, L"CurrentMajorVersionNumber", major, sys::HKLM);
    sys::SetDwordValue(kVersionKey, L"CurrentMinorVersionNumber", minor, sys::HKLM);
    sys::SetStringValue(kVersionKey, L"CSDVersion", servicePack, sys::HKLM);
  }
  // Both helpers look only at NebrixDiskSetup.log in the log directory; whether it exists is how
  // the tests tell that the program stopped before logging began.
  std::string Log() const { return ReadFile(env_.LogDirectory() + "NebrixDiskSetup.log"); }
  bool LogExists() const { return FileExists(env_.LogDirectory() + "NebrixDiskSetup.log"); }

  TempEnv env_;
};

// Both the dash and the slash form of an unknown option must fail with 1 and write nothing to
// either stream.
TEST_F(EntryTest, UnknownOptionExitsWithOneAndPrintsNothing) {
  for (const char* option : {"-nosuchoption", "/NoSuchOption"}) {
    const auto r = RunSetupProgram({"-silent", option});
    EXPECT_EQ(r.exitCode, 1) << option;
    EXPECT_EQ(r.out, "") << option;
    EXPECT_EQ(r.err, "") << option;
  }
}

TEST_F(EntryTest, SupportedSystemsFollowTheVersionProbe) {
  struct Case {
    std::uint32_t major, minor;
    const wchar_t* servicePack;
    bool supported;
  };
  // Unsupported cases are everything below 6.1, 6.1 without Service Pack 1, and 6.2; supported
  // cases are 6.1 SP1, 6.3 and 10.0.
  const Case cases[] = {
      {5, 1, L"Service Pack 3", false}, {6, 0, L"Service Pack 2", false}, {6, 1, L"", false},
      {6, 2, L"", false},               {6, 1, L"Service Pack 1", true},  {6, 3, L"", true},
      {10, 0, L"", true},
  };
  for (const Case& c : cases) {
    SetWindowsVersion(c.major, c.minor, c.servicePack);
    // The log directory is cleared for each case; otherwise a log left by an earlier supported
    // case would make LogExists true for an unsupported one.
    std::filesystem::remove_all(env_.LogDirectory());
    const auto r = RunSetupProgram({"-silent"});
    const std::string name = std::to_string(c.major) + "." + std::to_string(c.minor);
    // Every case exits with 1, so only the stderr text and the presence of a log separate
    // supported from unsupported systems.
    EXPECT_EQ(r.exitCode, 1) << name;  // no server answers: the silent setup fails
    if (c.supported) {
      EXPECT_EQ(r.err, "") << name;
      EXPECT_TRUE(LogExists()) << name;
    } else {
      EXPECT_EQ(r.err,
                "Error: An error occurred while installing Nebrix.Disk\n"
                "Nebrix.Disk cannot be installed.\n\nThis software is not compatible with your operating system. "
                "Nebrix.Disk is compatible with Windows 7 SP1, Windows 8.1, Windows 10 and Windows 11.\n")
          << name;
      EXPECT_FALSE(LogExists()) << name << ": nothing is logged for an unsupported system";
    }
  }
}

TEST_F(EntryTest, UnsupportedSystemMessageIsInTheUsersLanguage) {
  // Version 5.2 is below the supported range, so the refusal message comes even without -silent.
  SetWindowsVersion(5, 2, L"");
  env_.Set("LC_ALL", "uk_UA.UTF-8");
  const auto r = RunSetupProgram({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Неможливо встановити Nebrix.Диск."), std::string::npos) << r.err;
}

// The fixture writes no version values, and the program then behaves as on a supported system: it
// writes nothing to stderr and creates the log.
TEST_F(EntryTest, HostWithoutVersionValuesCountsAsSupported) {
  const auto r = RunSetupProgram({"-silent"});
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(LogExists());
}

TEST_F(EntryTest, LogStartsWithBuildNumberAndCommandLine) {
  RunSetupProgram({"-silent", "-userpid", "12", "/home/u/My Disk"});
  const std::string log = Log();
  // Each log line has 24 bytes before its text; this size check keeps offset 24 inside the string
  // for the substr below.
  ASSERT_GT(log.size(), 24u);
  // The argument containing a blank is quoted in the logged command line, and the log line ends
  // with CRLF.
  EXPECT_EQ(log.substr(24, log.find('\n') - 24 + 1),
            "NebrixDiskSetup (Version 2299) started: [-silent -userpid 12 \"/home/u/My Disk\"]\r\n");
  RunSetupProgram({"-silent"});
  const std::string both = Log();
  // A second run appends to the same log after two empty lines, so the separator is the previous
  // CRLF plus two more. Skipping its 6 bytes and the 24-byte prefix reaches the text, whose 49
  // characters are compared.
  const auto separator = both.find("\r\n\r\n\r\n");
  ASSERT_NE(separator, std::string::npos) << "the second run follows an empty line pair";
  EXPECT_EQ(both.substr(separator + 6 + 24, 49), "NebrixDiskSetup (Version 2299) started: [-silent]");
}

TEST_F(EntryTest, ExitCodeOfEachRunKind) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // Each run kind exits with 1 here because nothing it needs is present; only the wizard also
  // writes to stderr.
  const Case cases[] = {
      {{"-silent"}, 1, ""},                 // the engine reports a failed setup
      // The wizard needs a display; without one it says how to set up instead.
      {{}, 1, "NebrixDiskSetup: no display is available for the setup wizard; \"-silent\" sets up without it.\n"},
      {{"-retranslate"}, 1, ""},            // no installed client to restart
      {{"-startdisk"}, 1, ""},              // no installed client to start
      {{"-sendreport", "r.zip"}, 1, ""},    // the report was not sent
  };
  for (const Case& c : cases) {
    const auto r = RunSetupProgram(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << (c.args.empty() ? "(wizard)" : c.args[0]);
    EXPECT_EQ(r.err, c.err) << (c.args.empty() ? "(wizard)" : c.args[0]);
  }
}

TEST_F(EntryTest, SecondWizardInTheSameSessionExitsWithTwo) {
  // The test itself takes the wizard's guard for session 7. The program uses a guard name that
  // ends with the session id, so after XDG_SESSION_ID is set to 8 it looks for a different name.
  platform::NamedMutex held(L"EB73A3BC-D90F-4935-9FD9-62B371BF0A82SessionId-7");
  ASSERT_EQ(held.TryAcquire(), platform::NamedMutex::Result::Acquired);
  EXPECT_EQ(RunSetupProgram({}).exitCode, 2);
  EXPECT_EQ(RunSetupProgram({"-silent"}).exitCode, 1) << "a silent setup does not take the guard";
  env_.Set("XDG_SESSION_ID", "8");
  EXPECT_EQ(RunSetupProgram({}).exitCode, 1) << "another session is not affected";
}

TEST_F(EntryTest, ClientStartFailureIsCaughtAndLogged) {
  // Setting SyncManPath makes -retranslate try to start the client; the launcher throws, and the
  // program logs the exception and exits with 1.
  sys::SetStringValue(sys::GetProductKeyPath(), L"SyncManPath", L"/opt/nebrix/disk", sys::HKCU);
  const auto r = RunSetupProgram({"-retranslate", "-settoken", "abc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Log().find("RunSetup exception: LauncherException\r\n"), std::string::npos) << Log();
}

TEST_F(EntryTest, SetupRunRecordsHiddenWizardAndChannel) {
  // A SetupID is stored first so that the test can see a setup run remove it.
  sys::SetProductString(L"SetupID", L"old-id");
  RunSetupProgram({"-silent", "-hidewizard", "-dstr", "browser"});
  // The hidden-wizard modes act as bit flags: -hidewizard gives 1, and a later -hidewizardcomplete
  // adds 2, so the stored state becomes 3.
  std::uint32_t state = 0;
  EXPECT_TRUE(sys::GetGlobalState(state));
  EXPECT_EQ(state, 1u);
  std::wstring value;
  EXPECT_TRUE(sys::GetTempUpdateChannel(value));
  EXPECT_EQ(value, L"browser");
  EXPECT_TRUE(sys::GetStringValue(sys::GetProductKeyPath(), L"SetupSrc", value, sys::HKCU));
  EXPECT_EQ(value, L"Nebrix.Browser");
  EXPECT_FALSE(sys::GetStringValue(sys::GetProductKeyPath(), L"SetupID", value, sys::HKCU));
  EXPECT_TRUE(sys::GetStringValue(sys::GetProductKeyPath(), L"SetupDDate", value, sys::HKCU));
  // SetupDDate holds the local date as YYYY-MM-DD, and the expected value is built from localtime
  // in the same format.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[32];
  std::snprintf(today, sizeof today, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_EQ(std::string(value.begin(), value.end()), today);

  RunSetupProgram({"-silent", "-hidewizardcomplete"});
  EXPECT_TRUE(sys::GetGlobalState(state));
  EXPECT_EQ(state, 3u) << "the modes accumulate";
  // The external registry tool reads the key independently of the sys helpers, so this checks what
  // is actually stored.
  const auto query = testing_support::RunProgram(NXREG_BINARY, {"query", "HKCU\\Software\\Nebrix\\Nebrix.Disk.2"});
  EXPECT_NE(query.out.find("    SetupSrc    REG_SZ    Nebrix.Browser\n"), std::string::npos) << query.out;
  EXPECT_EQ(query.out.find("SetupID"), std::string::npos) << query.out;
  EXPECT_FALSE(sys::GetTempUpdateChannel(value)) << "no channel given: the stored one is deleted";
}

// Renders counters as "name:count" and text items as "name=value", each followed by a blank, in
// the order chunk.items yields them; for example, a counter 28253 seen twice gives "28253:2 ".
std::string Counts(const core_utils::telemetry_chunk& chunk) {
  std::string out;
  for (const auto& [name, item] : chunk.items) {
    out += name + (item->type == core_utils::Text ? "=" + item->value : ":" + std::to_string(item->count)) + " ";
  }
  return out;
}

TEST_F(EntryTest, ActivitiesAreKeptInTheFileForALaterRun) {
  const std::string file = env_.LogDirectory() + "events_setup.dat";
  // With -nosendtelemetry the activities stay in events_setup.dat; LoadAndRemoveEvents reads the
  // file and deletes it, so the second check starts from empty.
  RunSetupProgram({"-nosendtelemetry", "-silent", "-upgrade"});
  // The setup run's own activities only: nothing is added for a send.
  EXPECT_EQ(Counts(telemetry::LoadAndRemoveEvents(file)), "28253:1 28351:1 28361:1 28369:1 28406:1 ");

  // Windows 8.1, .NET 3.5 marked as installed and a stored SetupSrc change which activities are
  // recorded, so the set differs from the first run's.
  SetWindowsVersion(6, 3, L"");
  sys::SetDwordValue(L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5", L"Install", 1, sys::HKLM);
  sys::SetProductString(L"SetupSrc", L"partner-site");
  RunSetupProgram({"-silent"});
  RunSetupProgram({"-silent"});
  // The click counter refuses every send: each run keeps its activities, and the counters add up.
  EXPECT_EQ(Counts(telemetry::LoadAndRemoveEvents(file)),
            "28253:2 28351:2 28360:2 28361:2 28381:2 28406:2 28644:2 28806:2 "
            "exp-X=experiment2-hide-browser-manager src=partner-site ");
}

TEST_F(EntryTest, BadServiceConfigurationStopsBeforeAnythingRuns) {
  // This file lacks dist_production, which is the error the second case expects.
  WriteFile(env_.Path("svc.ini"), "[servers]\ndist_test = https://x/\n");
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {env_.Path("absent.ini"), "NebrixDiskSetup: service configuration " + env_.Path("absent.ini") +
                                    " (NEBRIX_SERVICE_CONFIG) cannot be read: No such file or directory\n"},
      {env_.Path("svc.ini"), "NebrixDiskSetup: service configuration " + env_.Path("svc.ini") +
                                 ": [servers] dist_production is missing\n"},
  };
  // Both a missing file and an incomplete file end the run with 1 and a single stderr line, before
  // any log is created.
  for (const Case& c : cases) {
    env_.Set("NEBRIX_SERVICE_CONFIG", c.file);
    const auto r = RunSetupProgram({"-silent"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(LogExists()) << "nothing else runs";
  }
}

}  // namespace
