// The setup wizard as a person uses it: the real program under Xvfb against
// tools/nxservice, driven from outside with xdotool. What the wizard shows
// is read from its trace (NEBRIX_UI_TRACE); what it did, from the installer,
// the partner installer, the activity file and the exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/md5.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "support/accessibility_bus.h"
#include "support/run_program.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "support/xvfb.h"
#include "support/zip_reader.h"
#include "sys/registry.h"
#include "telemetry/activity_store.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunningProgram;
using testing_support::TempEnv;
using testing_support::TestPki;
using testing_support::TestService;
using testing_support::WriteFile;
using testing_support::Xvfb;
using testing_support::XdoTool;

class WizardTest : public ::testing::Test {
 protected:
  WizardTest() {
    env_.Set("DISPLAY", xvfb_.display());
    env_.Set("LC_ALL", "ru_RU.UTF-8");  // offers are made in every language but English
    env_.Set("NEBRIX_UI_TRACE", env_.Path("trace"));
    std::filesystem::create_directories(env_.Path("dist/share/dist"));
    std::filesystem::create_directories(env_.Path("received"));
    const std::string body = "BrowserManagerRatio=100\n";
    WriteFile(env_.Path("dist/share/dist/NebrixDiskSetup.config"), body + "Hash=" + platform::Md5Hex(body + "\n") + "\n");
    // The partner installer records how it was started.
    WriteFile(env_.Path("partner.sh"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("partner-args") + "\n");
    ::chmod(env_.Path("partner.sh").c_str(), 0755);
    sys::SetStringValue(sys::GetProductKeyPath(), L"BarDownloaderPath", platform::FromUtf8(env_.Path("partner.sh")),
                        sys::HKCU);
  }

  // A signed installer (padded to `size` bytes so that its download takes a
  // while) that records its arguments.
  void Publish(std::size_t size, const std::string& more = "") {
    const std::string script =
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("installer-args") + "\n" + more + "exit 0\n";
    WriteFile(env_.Path("installer.sh"), script + std::string(size, '#'));
    ASSERT_EQ(testing_support::RunProgram(NXSIGN_BINARY, {"sign", "--cert", TestPki("signer.pem"), "--key",
                                                          TestPki("signer.key"), env_.Path("installer.sh"),
                                                          env_.Path("dist/share/dist/NebrixDisk30Setup_x64.exe")})
                  .exitCode,
              0);
  }

  std::unique_ptr<TestService> Serve(const std::string& rules = "") {
    auto service = std::make_unique<TestService>(env_, TestService::Options{"server-nebrix", false,
                                                                            {"dist:0:" + env_.Path("dist"), "click:0",
                                                                             "logs:0:" + env_.Path("received")}});
    if (!rules.empty()) service->SetRules(rules);
    const std::string base = "https://127.0.0.1:" + std::to_string(service->Port("dist")) + "/";
    testing_support::MakeTestServices(
        env_.Path("svc.ini"), "dist_test=" + base + "\ndist_production=" + base + "\nclick_host=127.0.0.1:" +
                                  std::to_string(service->Port("click")) + "\nlog_collection=" +
                                  platform::ToUtf8(service->BaseUrl("logs")));
    env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
    return service;
  }

  // Waits for a trace line that starts with `what` (after the ones seen
  // already); its text, or nothing.
  std::optional<std::string> WaitFor(const std::string& what, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      std::istringstream lines(FileExists(env_.Path("trace")) ? ReadFile(env_.Path("trace")) : "");
      std::size_t index = 0;
      for (std::string line; std::getline(lines, line); ++index) {
        if (index < seen_) continue;
        const std::size_t blank = line.find(' ');
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (rest.rfind(what, 0) == 0) {
          seen_ = index + 1;
          return rest.size() > what.size() ? rest.substr(what.size() + 1) : std::string();
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  std::string Activities() {
    std::string out;
    for (const auto& [name, item] : telemetry::ReadChunk(ReadFile(env_.LogDirectory() + "events_setup.dat")).items) {
      out += name + " ";
    }
    return out;
  }

  static std::string Ru(int id) { return platform::ToUtf8(strings::LoadString(id, L"ru")); }

  // Keys to the wizard's window, or to the question in front of it.
  // Both earlier client generations installed, signed in to different
  // accounts: the wizard asks first whether the new client may replace them.
  void InstallEarlierClients() {
    const std::string client2 = env_.Path("v2/client");
    std::filesystem::create_directories(env_.Path("v2"));
    ASSERT_EQ(testing_support::RunProgram(NXVERSION_ELF_TOOL, {client2, "2.5.0.100"}).exitCode, 0);
    const auto set = [](const wchar_t* key, const wchar_t* name, const std::string& value) {
      sys::SetStringValue(key, name, platform::FromUtf8(value), sys::HKCU);
    };
    WriteFile(env_.Path("v1/installer"), "x");
    WriteFile(env_.Path("v2/installer"), "x");
    set(L"Software\\Nebrix\\Nebrix.Disk.Installer3", L"InstallerPath", env_.Path("v1/installer"));
    set(L"Software\\Nebrix\\Nebrix.Disk.Installer3", L"UninstallCommand", "uninstall");
    set(L"Software\\Nebrix\\Nebrix.Disk.2", L"SyncManPath", client2);
    set(L"Software\\Nebrix\\Nebrix.Disk.2.Installer3", L"InstallerPath", env_.Path("v2/installer"));
    set(L"Software\\Nebrix\\Nebrix.Disk.2.Installer3", L"UninstallCommand", "uninstall");
    WriteFile(env_.Path("home/.local/share/Nebrix/Nebrix.Disk/config.xml"),
              "<Nebrix.Disk><User><Uid>alice</Uid></User></Nebrix.Disk>");
    WriteFile(env_.Path("home/.local/share/Nebrix/Nebrix.Disk.2/settings.xml"),
              "<NebrixUploaderSettings><User><LastUserID>bob</LastUserID></User></NebrixUploaderSettings>");
  }

  void Key(const RunningProgram& wizard, const std::string& keys) {
    EXPECT_EQ(testing_support::KeysTo(xvfb_.display(), wizard.pid(), keys), 0) << keys;
  }

  Xvfb xvfb_;
  TempEnv env_;
  std::size_t seen_ = 0;
};

// Caption, a growing percentage, the installer, the partner page with the
// offered boxes, one box cleared, Finish: the partner installer gets the
// choice, the run ends with 0.
TEST_F(WizardTest, FromTheDownloadToThePartnerInstaller) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(400'000);
  auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 16384, "chunk_delay_ms": 60}])");
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  EXPECT_EQ(WaitFor("wizard"), Ru(1140));
  int last = -1, growing = 0;
  while (auto percentage = WaitFor("percentage", 10s)) {
    if (percentage->empty()) continue;  // the marquee
    const int value = std::stoi(*percentage);
    growing += value > last ? 1 : 0;
    EXPECT_GE(value, last);
    last = value;
    if (value == 100) break;
  }
  EXPECT_GE(growing, 3) << "the percentage grows with the download";
  EXPECT_EQ(WaitFor("partner-page"), "1000,1001,1002") << "ratio 100: the browser manager too";
  ASSERT_TRUE(FileExists(env_.Path("installer-args"))) << "the installer ran before the offer";
  const std::optional<std::string> box = WaitFor("box");
  ASSERT_TRUE(box);
  int id = 0, x = 0, y = 0;
  ASSERT_EQ(std::sscanf(box->c_str(), "%d %d %d", &id, &x, &y), 3);
  ASSERT_EQ(id, 1000);
  XdoTool(xvfb_.display(), "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  Key(wizard, "Return");  // Finish is the default button
  EXPECT_EQ(WaitFor("finish"), "19") << "search and home page (3) and the browser manager (16)";
  EXPECT_EQ(wizard.Wait(30s), std::optional<int>(0));
  EXPECT_EQ(ReadFile(env_.Path("partner-args")),
            "--partner\ndisk-browser-b\n--distr\n/passive\n/msicl\nNXBROWSER=n ILIGHT=1 NXHOMEPAGE=y NXQSEARCH=y NXBM=y\n");
  EXPECT_NE(Activities().find("28266"), std::string::npos) << Activities();
}

// Closing during the download asks first: No lets it run on, Yes stops it
// at once; the installer never starts.
TEST_F(WizardTest, ClosingDuringTheDownloadAsksFirst) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(2'000'000);
  auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 8192, "chunk_delay_ms": 50}])");
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("percentage 1%"));
  Key(wizard, "Escape");
  EXPECT_EQ(WaitFor("message"), Ru(1040));
  Key(wizard, "Return");  // No is the default
  EXPECT_EQ(WaitFor("answer"), "no");
  ASSERT_TRUE(WaitFor("percentage 3%")) << "the download runs on";
  Key(wizard, "Escape");
  EXPECT_EQ(WaitFor("message"), Ru(1040));
  Key(wizard, "alt+y");
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitFor("answer"), "yes");
  EXPECT_EQ(wizard.Wait(5s), std::optional<int>(1));
  EXPECT_LT(std::chrono::steady_clock::now() - answered, 2s) << "the transfer stops at once";
  EXPECT_FALSE(FileExists(env_.Path("installer-args")));
  EXPECT_NE(Activities().find("28260"), std::string::npos) << Activities();
}

// The download fails while the close question is open: the window outlives
// the question, then the failure is shown and the run ends as a failed
// download does, whatever the answer was (no crash, no dump).
TEST_F(WizardTest, ADownloadThatFailsDuringTheCloseQuestionEndsAsAFailure) {
  ASSERT_FALSE(xvfb_.display().empty());
  for (const char* answer : {"Return", "alt+y"}) {
    SCOPED_TRACE(answer);
    seen_ = 0;
    std::filesystem::remove(env_.Path("trace"));
    // Four quick refusals (the quick try and three attempts), then the last
    // attempt answers late, while the question is open.
    auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "status": 404, "times": 4},
                             {"path": "/share/dist/NebrixDisk30Setup_x64.exe", "status": 404, "delay_ms": 3000}])");
    RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
    ASSERT_TRUE(WaitFor("wizard"));
    const auto packageRequests = [&] {
      int count = 0;
      for (const auto& request : service->Requests()) count += request.path.find("Setup_x64") != std::string::npos;
      return count;
    };
    for (int i = 0; i < 400 && packageRequests() < 5; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(packageRequests(), 5) << "the last attempt is under way";
    const auto lastAttempt = std::chrono::steady_clock::now();
    Key(wizard, "Escape");
    EXPECT_EQ(WaitFor("message"), Ru(1040));
    std::this_thread::sleep_until(lastAttempt + 4s);  // its 404 has come
    Key(wizard, answer);
    EXPECT_TRUE(WaitFor("answer"));
    EXPECT_EQ(WaitFor("message"), Ru(1060)) << "then the failure is shown";
    Key(wizard, "Return");
    EXPECT_EQ(wizard.Wait(10s), std::optional<int>(1));
    EXPECT_NE(Activities().find("28362"), std::string::npos) << Activities();
    for (const auto& entry : std::filesystem::directory_iterator(env_.LogDirectory())) {
      EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
    }
  }
}

// A process whose parent is `parent`; 0 when none appears within `timeout`.
int ChildOf(int parent, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // "pid (name) state ppid ...": the name may hold blanks.
      std::istringstream rest(line.substr(line.rfind(')') + 1));
      std::string state;
      int ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent) return std::stoi(entry.path().filename());
    }
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

// The wizard fails beyond repair during the download: its dump is written,
// a copy of the program asks about the report, Yes starts the report
// process, which uploads the dump and the setup log as one zip, and the
// feedback page names the report.
TEST_F(WizardTest, ACrashReportAgreedToReachesTheLogCollection) {
  ASSERT_FALSE(xvfb_.display().empty());
  testing_support::InstallRecordingBrowser(env_);
  Publish(2'000'000);
  auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 8192, "chunk_delay_ms": 50}])");
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("percentage 1%"));
  ::kill(wizard.pid(), SIGSEGV);

  const int question = ChildOf(wizard.pid(), 30s);
  ASSERT_NE(question, 0) << "the copy that asks";
  ASSERT_FALSE(testing_support::NewestWindowOf(xvfb_.display(), question, 30).empty());
  // Yes is the default. A dialog that has only just appeared may drop keys
  // (more so on a loaded machine); Return never answers No, so it is sent
  // again until the question is gone.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (testing_support::NewestWindowOf(xvfb_.display(), question, 1).empty()) break;
    testing_support::KeysTo(xvfb_.display(), question, "Return");
    std::this_thread::sleep_for(500ms);
  }

  std::string archive;
  for (int i = 0; i < 600 && archive.empty(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator(env_.Path("received"))) archive = entry.path();
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(archive.empty()) << "the report arrived\n"
                                 << ReadFile(env_.LogDirectory() + "NebrixDiskSetup.log") << "\n"
                                 << (FileExists(env_.LogDirectory() + "report.log") ? ReadFile(env_.LogDirectory() + "report.log") : "");
  std::this_thread::sleep_for(500ms);  // the service writes the file as it reads the body
  const auto zip = testing_support::ReadZip(archive);
  ASSERT_TRUE(zip.valid) << zip.error;
  const std::string name = std::filesystem::path(archive).filename();
  bool dump = false;
  std::string log;
  for (const auto& e : zip.entries) {
    const std::string dumpName = e.name.substr(std::min(e.name.size(), name.size() + 1));
    if (e.name.rfind(name + "\\NebrixDiskSetup-2299-", 0) == 0 && dumpName.size() > 4 &&
        dumpName.substr(dumpName.size() - 4) == ".dmp") {
      dump = e.data.rfind("\x7f" "ELF", 0) == 0;
    }
    if (e.name == name + "\\NebrixDiskSetup.log") log = e.data;
  }
#ifdef NEBRIX_SANITIZED_BUILD
  // The sanitizer's shadow memory makes the dump larger than a report carries.
  EXPECT_NE(ReadFile(env_.LogDirectory() + "report.log").find("larger than 256 MiB"), std::string::npos);
#else
  EXPECT_TRUE(dump) << "the wizard's core file is in the report";
#endif
  EXPECT_NE(log.find("OnExecuteHandler(): unhandled exception"), std::string::npos) << log;
  EXPECT_NE(log.find("AskForReport: code = 2"), std::string::npos) << log;
  EXPECT_NE(log.find("-nosendtelemetry -sendreport " + name), std::string::npos) << "the report process's start line";

  // The page's address travels in the redirect's parameter, encoded twice.
  std::string encoded;
  for (char c : name) encoded += c == '{' ? "%257B" : c == '}' ? "%257D" : std::string(1, c);
  const std::string browser = testing_support::BrowserRequests(env_);
  EXPECT_NE(browser.find("feedback.ru.nebrix.example"), std::string::npos) << browser;
  EXPECT_NE(browser.find("fileaddr=" + encoded), std::string::npos) << "the feedback page names the report\n" << browser;
}

// While the installer is being started nothing closes the wizard: neither
// Escape nor the window's close button asks or ends anything.
TEST_F(WizardTest, NothingClosesTheWizardWhileTheInstallerStarts) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(1000, "sleep 3\n");
  auto service = Serve();
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_EQ(WaitFor("state", 30s), "1");
  std::optional<std::string> state;
  while ((state = WaitFor("state", 30s)) && *state != "3") {
  }
  ASSERT_EQ(state, "3") << "installing";
  Key(wizard, "Escape");
  EXPECT_EQ(testing_support::RequestClose(xvfb_.display(), testing_support::NewestWindowOf(xvfb_.display(), wizard.pid())), 0);
  EXPECT_FALSE(WaitFor("message", 1500ms)) << "no question while installing";
  EXPECT_EQ(WaitFor("state", 10s), "4") << "the installer ran to its end";
  EXPECT_EQ(WaitFor("partner-page"), "1000,1001,1002");
  Key(wizard, "Escape");
  EXPECT_EQ(wizard.Wait(20s), std::optional<int>(0));
}

// Every offer cleared: the hint says Finish only ends the setup, and
// Finish hands the engine the choice 0 and counts 28267.
TEST_F(WizardTest, AllOffersClearedFinishWithNothingChosen) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(1000);
  auto service = Serve();
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_EQ(WaitFor("partner-page"), "1000,1001,1002");
  std::vector<std::string> boxes;
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> box = WaitFor("box");
    ASSERT_TRUE(box);
    boxes.push_back(*box);
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    int id = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(boxes[i].c_str(), "%d %d %d", &id, &x, &y), 3);
    XdoTool(xvfb_.display(), "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    EXPECT_EQ(WaitFor("hint"), Ru(i < 2 ? 1535 : 1536)) << "after box " << id;
  }
  Key(wizard, "Return");
  EXPECT_EQ(WaitFor("finish"), "0");
  EXPECT_EQ(wizard.Wait(30s), std::optional<int>(0));
  EXPECT_FALSE(FileExists(env_.Path("partner-args"))) << "no partner installer for nothing chosen";
  const std::string activities = Activities();
  EXPECT_NE(activities.find("28267"), std::string::npos) << activities;
  EXPECT_EQ(activities.find("28266"), std::string::npos) << activities;
}

// On the partner page the wizard closes without a question; the engine is
// released with its cancel flag and no selection.
TEST_F(WizardTest, ClosingThePartnerPageReleasesTheEngine) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(1000);
  auto service = Serve();
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("partner-page"));
  Key(wizard, "Escape");
  EXPECT_EQ(wizard.Wait(20s), std::optional<int>(0)) << "the installer was launched";
  EXPECT_FALSE(WaitFor("message", 1s)) << "no question on the partner page";
  EXPECT_FALSE(FileExists(env_.Path("partner-args")));
  const std::string activities = Activities();
  EXPECT_NE(activities.find("28260"), std::string::npos) << activities;
  EXPECT_NE(activities.find("28359"), std::string::npos) << "an empty selection: " << activities;
}

// A download that fails shows its message; the wizard closes after OK.
TEST_F(WizardTest, AFailedDownloadShowsItsMessage) {
  ASSERT_FALSE(xvfb_.display().empty());
  auto service = Serve();  // no package: 404
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  EXPECT_EQ(WaitFor("message", 60s), Ru(1060));
  Key(wizard, "Return");
  EXPECT_EQ(wizard.Wait(10s), std::optional<int>(1));
  EXPECT_NE(Activities().find("28362"), std::string::npos) << Activities();
}

// One wizard per session; none without a display.
TEST_F(WizardTest, ASecondWizardExitsWithTwoAndNoDisplayWithOne) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(2'000'000);
  auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 8192, "chunk_delay_ms": 50}])");
  RunningProgram first(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("wizard"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testing_support::RunSetupProgram({"-nosendtelemetry"}).exitCode, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "at once";

  env_.Set("DISPLAY", std::nullopt);
  env_.Set("XDG_SESSION_ID", "another");
  const auto headless = testing_support::RunSetupProgram({"-nosendtelemetry"});
  EXPECT_EQ(headless.exitCode, 1);
  EXPECT_EQ(headless.err,
            "NebrixDiskSetup: no display is available for the setup wizard; \"-silent\" sets up without it.\n");
}

// A display that does not answer (its server stopped, or a socket that
// accepts and never replies) counts as none: the no-display line and 1 in
// bounded time, and the next start is not refused as a second wizard.
TEST_F(WizardTest, ADisplayThatDoesNotAnswerCountsAsNone) {
  Xvfb stopped;
  ASSERT_FALSE(stopped.display().empty());
  stopped.Signal(SIGSTOP);
  // A socket that takes connections and never answers, at a display number
  // no server uses.
  std::filesystem::create_directories("/tmp/.X11-unix");
  int silent = 0;
  for (int n = 900 + ::getpid() % 50; n < 1000 && silent == 0; ++n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) silent = n;
  }
  const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(silent);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << socketPath;
  ASSERT_EQ(::listen(listener, 8), 0);

  for (const std::string& display : {stopped.display(), ":" + std::to_string(silent)}) {
    SCOPED_TRACE(display);
    env_.Set("DISPLAY", display);
    for (int run = 0; run < 2; ++run) {
      const auto started = std::chrono::steady_clock::now();
      const auto result = testing_support::RunSetupProgram({"-nosendtelemetry"});
      EXPECT_EQ(result.exitCode, 1) << "run " << run << ", not 2: the first run let go of its guard";
      EXPECT_EQ(result.err,
                "NebrixDiskSetup: no display is available for the setup wizard; \"-silent\" sets up without it.\n");
      EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
  }
  ::close(listener);
  std::filesystem::remove(socketPath);
}

// A display socket at a number no server uses; each connection (numbered
// from 1) gets what `serve` does with it, and stays open until the end.
class FakeDisplay {
 public:
  explicit FakeDisplay(std::function<void(int fd, int connection)> serve) : serve_(std::move(serve)) {
    std::filesystem::create_directories("/tmp/.X11-unix");
    for (int n = 850 + ::getpid() % 40; n < 900 && number_ == 0; ++n) {
      if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) number_ = n;
    }
    path_ = "/tmp/.X11-unix/X" + std::to_string(number_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path_;
    EXPECT_EQ(::listen(listener_, 8), 0);
    thread_ = std::thread([this] {
      for (int connection = 1;; ++connection) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        open_.push_back(fd);
        serve_(fd, connection);
      }
    });
  }
  ~FakeDisplay() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    for (int fd : open_) ::close(fd);
    std::filesystem::remove(path_);
  }
  std::string display() const { return ":" + std::to_string(number_); }
  const std::string& path() const { return path_; }

 private:
  std::function<void(int, int)> serve_;
  int number_ = 0;
  std::string path_;
  int listener_ = -1;
  std::vector<int> open_;
  std::thread thread_;
};

// A display that answers the check only in part, or answers it and then
// goes silent for the toolkit, counts as none: the no-display line and 1,
// never a wizard that hangs. A silent Wayland socket beside a working X
// display leaves the X display its chance.
TEST_F(WizardTest, ADisplayThatAnswersInPartOrThenFallsSilentNeverHoldsTheWizard) {
  const auto readRequest = [](int fd) {
    char request[12];
    (void)::recv(fd, request, sizeof request, MSG_WAITALL);
  };
  struct Case {
    const char* name;
    std::function<void(int, int)> serve;
  };
  const Case cases[] = {
      {"a byte, then nothing",
       [&](int fd, int) {
         readRequest(fd);
         (void)::send(fd, "\x01", 1, MSG_NOSIGNAL);
       }},
      // "Authenticate", with no reason: a whole answer to the check; the
      // toolkit's own connection then hears nothing.
      {"a whole answer, then nothing for the toolkit",
       [&](int fd, int connection) {
         readRequest(fd);
         if (connection == 1) (void)::send(fd, std::string(1, '\x02').append(7, '\0').data(), 8, MSG_NOSIGNAL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisplay display(c.serve);
    env_.Set("DISPLAY", display.display());
    const auto result = testing_support::RunProgram("/usr/bin/timeout", {"90", NEBRIX_SETUP_BINARY, "-nosendtelemetry"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "NebrixDiskSetup: no display is available for the setup wizard; \"-silent\" sets up without it.\n");
  }

  ASSERT_FALSE(xvfb_.display().empty());
  env_.Set("DISPLAY", xvfb_.display());
  FakeDisplay silentCompositor([](int, int) {});
  env_.Set("WAYLAND_DISPLAY", silentCompositor.path());
  Publish(1000);
  auto service = Serve();
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  EXPECT_TRUE(WaitFor("wizard", 30s)) << "the wizard opened on the X display";
}

// A trace that names a FIFO nobody reads does not hold the wizard: it
// downloads and starts the installer.
TEST_F(WizardTest, ATraceThatIsAFifoDoesNotHoldTheWizard) {
  ASSERT_FALSE(xvfb_.display().empty());
  ASSERT_EQ(::mkfifo(env_.Path("fifo").c_str(), 0600), 0);
  env_.Set("NEBRIX_UI_TRACE", env_.Path("fifo"));
  Publish(1000);
  auto service = Serve();
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  for (int i = 0; i < 600 && !FileExists(env_.Path("installer-args")); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(FileExists(env_.Path("installer-args"))) << "the installer ran";
}

// The display goes away during the download: the run ends with 1, says so
// in its log, keeps its activities in the file and leaves no package behind.
TEST_F(WizardTest, ADisplayThatDiesEndsTheRunTidily) {
  Xvfb dying;
  ASSERT_FALSE(dying.display().empty());
  env_.Set("DISPLAY", dying.display());
  Publish(2'000'000);
  auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 8192, "chunk_delay_ms": 50}])");
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("percentage 2%"));
  dying.Signal(SIGKILL);
  EXPECT_EQ(wizard.Wait(30s), std::optional<int>(1));
  const std::string log = ReadFile(env_.LogDirectory() + "NebrixDiskSetup.log");
  EXPECT_NE(log.find("The connection to the display was lost; the setup ends.\r\n"), std::string::npos) << log;
  EXPECT_NE(Activities().find("28361"), std::string::npos) << "the download's start is counted: " << Activities();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(env_.root())) {
    EXPECT_NE(entry.path().filename().string().rfind("run-", 0), 0u) << "left behind: " << entry.path();
  }
}

// Both earlier generations, signed in to different accounts: the question
// comes before anything reaches the service. Cancel ends the run with 0 and
// no wizard; Continue shows the wizard.
TEST_F(WizardTest, BothEarlierClientsAreConfirmedBeforeTheWizard) {
  ASSERT_FALSE(xvfb_.display().empty());
  Publish(1000);
  InstallEarlierClients();
  auto service = Serve();

  {
    RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
    EXPECT_EQ(WaitFor("task-dialog"), Ru(1702));
    EXPECT_TRUE(service->Requests().empty()) << "nothing reaches the service before the answer";
    Key(wizard, "Escape");
    EXPECT_EQ(wizard.Wait(10s), std::optional<int>(0));
    EXPECT_FALSE(WaitFor("wizard", 1s)) << "no wizard after Cancel";
    EXPECT_TRUE(service->Requests().empty());
    const std::string log = ReadFile(env_.LogDirectory() + "NebrixDiskSetup.log");
    EXPECT_NE(log.find("Asking for migration confirmation...\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Migration canceled\r\n"), std::string::npos) << log;
    const std::string activities = Activities();
    EXPECT_NE(activities.find("28880"), std::string::npos) << activities;
    EXPECT_NE(activities.find("28882"), std::string::npos) << activities;
  }
  {
    RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
    ASSERT_TRUE(WaitFor("task-dialog"));
    std::optional<std::string> button;
    while ((button = WaitFor("task-button")) && button->rfind("11 ", 0) != 0) {
    }
    ASSERT_TRUE(button) << "the Continue button";
    int id = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(button->c_str(), "%d %d %d", &id, &x, &y), 3);
    XdoTool(xvfb_.display(), "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    EXPECT_EQ(WaitFor("wizard"), Ru(1140)) << "Continue shows the wizard";
    ASSERT_TRUE(WaitFor("partner-page"));
    Key(wizard, "Escape");
    EXPECT_EQ(wizard.Wait(20s), std::optional<int>(0));
    EXPECT_NE(Activities().find("28881"), std::string::npos) << Activities();
  }
}

// What a screen reader hears of each page (over AT-SPI, on an accessibility
// bus of the test's own) against the table both systems share; the
// keyboard walks the partner page in reading order and opens a link.
TEST_F(WizardTest, AScreenReaderHearsEveryPartAndTheKeyboardReachesEveryLink) {
  ASSERT_FALSE(xvfb_.display().empty());
  testing_support::AccessibilityBus bus(env_);
  ASSERT_TRUE(bus.ready());
  Publish(400'000);
  WriteFile(env_.Path("browser.sh"), "#!/bin/sh\necho \"$@\" >> " + env_.Path("opened") + "\n");
  ::chmod(env_.Path("browser.sh").c_str(), 0755);
  env_.Set("BROWSER", env_.Path("browser.sh"));
  auto service = Serve(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 16384, "chunk_delay_ms": 60}])");
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("percentage 5"));
  const auto progress = bus.Read({"check", "progress", "ru"});
  EXPECT_EQ(progress.exitCode, 0) << progress.out << progress.err;

  ASSERT_TRUE(WaitFor("partner-page", 60s));
  const auto partner = bus.Read({"check", "partner", "ru"});
  EXPECT_EQ(partner.exitCode, 0) << partner.out << partner.err;
  const auto focused = [&] { return bus.Read({"focus"}).out; };
  EXPECT_EQ(focused(), "button\t" + Ru(1080) + "\n") << "Finish has the focus first";
  // Tab: the three boxes, the two links of the licence, Finish again.
  std::vector<std::string> walk;
  for (int i = 0; i < 6; ++i) {
    Key(wizard, "Tab");
    std::this_thread::sleep_for(300ms);
    walk.push_back(focused());
  }
  const std::vector<std::string> expected{"check box\t" + Ru(1530) + "\n", "check box\t" + Ru(1155) + "\n",
                                          "check box\t" + Ru(1534) + "\n", "link\tNebrix.Браузера\n",
                                          "link\tZizizoz Izivive\n", "button\t" + Ru(1080) + "\n"};
  EXPECT_EQ(walk, expected);
  // Back onto the last link: Enter opens it, once.
  Key(wizard, "shift+Tab");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(focused(), "link\tZizizoz Izivive\n");
  Key(wizard, "Return");
  const auto opened = WaitFor("link");
  ASSERT_TRUE(opened);
  EXPECT_NE(opened->find("desktop_software_agreement"), std::string::npos) << *opened;
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(WaitFor("link", 100ms)) << "opened once";
  Key(wizard, "Tab");
  Key(wizard, "Return");  // Finish
  EXPECT_TRUE(WaitFor("finish"));
  EXPECT_EQ(wizard.Wait(30s), std::optional<int>(0));
}

// The migration question reads its text and offers Continue before Cancel.
TEST_F(WizardTest, TheMigrationQuestionIsReadWhole) {
  ASSERT_FALSE(xvfb_.display().empty());
  testing_support::AccessibilityBus bus(env_);
  ASSERT_TRUE(bus.ready());
  Publish(1000);
  InstallEarlierClients();
  auto service = Serve();
  RunningProgram wizard(NEBRIX_SETUP_BINARY, {"-nosendtelemetry"});
  ASSERT_TRUE(WaitFor("task-dialog"));
  const auto question = bus.Read({"check", "migration", "ru"});
  EXPECT_EQ(question.exitCode, 0) << question.out << question.err;
  Key(wizard, "Escape");
  EXPECT_EQ(wizard.Wait(10s), std::optional<int>(0));
}

}  // namespace
