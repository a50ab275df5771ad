// The setup engine against tools/nxservice and real installer processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "launch/launcher.h"
#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/md5.h"
#include "platform/text.h"
#include "setup/installer_launch.h"
#include "setup/configuration_file.h"
#include "setup/download_file.h"
#include "setup/server_paths.h"
#include "setup/setup_manager.h"
#include "support/restart_recorder.h"
#include "support/run_program.h"
#include "support/recording_check.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "sys/registry.h"
#include "telemetry/activity_store.h"
#include "trust/signature_verification.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::TestPki;
using testing_support::TestService;
using testing_support::WriteFile;
using setup::ISetupEvents;

// Records every event, in order, as text.
class RecordingSink : public ISetupEvents {
 public:
  // States are recorded by number, each change as its own entry even when the same state repeats.
  void OnStateChanged(SetupState state) override { Add("state " + std::to_string(state)); }
  // The hook runs first, on the engine's thread. Position -1 is kept as its own event. Other
  // positions are all stored for Progress() but collapse into one progress entry per run of
  // updates, so ten updates in a row show in Events() as one progress.
  void OnProgress(std::int32_t position) override {
    if (onProgress) onProgress(position);
    if (position == -1) {
      Add("progress -1");
    } else {
      std::lock_guard<std::mutex> guard(lock_);
      progress_.push_back(position);
      if (events_.empty() || events_.back() != "progress") events_.push_back("progress");
    }
  }
  void OnError(SetupError error) override { Add("error " + std::to_string(error)); }
  // The mode is recorded before the hook runs, so any answer the hook gives comes after the
  // partner entry.
  void OnPartnerProducts(setup::PartnerProductMode mode) override {
    Add("partner " + std::to_string(mode));
    if (onPartner) onPartner();
  }
  // Each entry is followed by "; ", the form of the expected strings in the tests.
  std::string Events() {
    std::lock_guard<std::mutex> guard(lock_);
    std::string all;
    for (const auto& e : events_) all += e + "; ";
    return all;
  }
  // Returns a copy made under the lock, so the caller can inspect it while the engine goes on
  // reporting.
  std::vector<std::int32_t> Progress() {
    std::lock_guard<std::mutex> guard(lock_);
    return progress_;
  }
  // Set before Start; called from inside OnPartnerProducts on the engine's thread.
  std::function<void()> onPartner;
  std::function<void(std::int32_t)> onProgress;  // on the engine's thread

 private:
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(e);
  }
  // Guards both lists, because callbacks arrive on the engine's thread while the test thread
  // reads.
  std::mutex lock_;
  std::vector<std::string> events_;
  std::vector<std::int32_t> progress_;
};

using testing_support::RestartRecorder;

// Every random draw gives 7.
class SevenEnv : public platform::Env {
 public:
  // Zeroes the whole buffer, then sets the first byte to 7, so every draw of a given length gives
  // the same bytes each run; a zero-length request writes nothing and still reports success.
  bool RandomBytes(void* out, std::size_t length) override {
    std::memset(out, 0, length);
    if (length >= 1) static_cast<unsigned char*>(out)[0] = 7;
    return true;
  }
};

// Appends a Hash line whose digest covers the body with every carriage return dropped, plus one
// extra newline: for ExpQ1=0 and a newline, the hashed text ends in two newlines. The Hash line
// itself ends in CRLF and is not hashed, and upperCase turns the hex digits to capitals.
std::string ConfigWithHash(const std::string& body, bool upperCase = false) {
  std::string hashed;
  for (char c : body) {
    if (c != '\r') hashed += c;
  }
  std::string digest = platform::Md5Hex(hashed + "\n");
  if (upperCase) {
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return body + "Hash=" + digest + "\r\n";
}

class SetupEngineTest : public ::testing::Test {
 protected:
  // Clears telemetry, creates the folder the package and configuration are published into, and
  // writes the services' settings file before any test body runs.
  SetupEngineTest() {
    telemetry::ReplaceEvents({});
    std::filesystem::create_directories(DistFolder());
    services_ = testing_support::MakeTestServices(env_.Path("svc.ini"));
  }
  ~SetupEngineTest() override { telemetry::ReplaceEvents({}); }

  // Files live under dist/share/dist, so the server's dist route, rooted at dist, serves them
  // under /share/dist/.
  std::string DistFolder() const { return env_.Path("dist/share/dist"); }
  std::string Package() const { return DistFolder() + "/NebrixDisk30Setup_x64.exe"; }

  // A signed installer that records its arguments and exits with `exitCode`.
  void PublishInstaller(int exitCode, std::size_t padding = 0) {
    // The script writes each argument on its own line to installer-args and exits; InstallerArgs()
    // reads that file, and if the file is absent the installer never ran.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("installer-args") + "\nexit " +
                               std::to_string(exitCode) + "\n";
    const std::string unsignedPath = env_.Path("installer.sh");
    // Padding after the exit line makes the package large (never executed).
    WriteFile(unsignedPath, script + std::string(padding, '#'));
    // Signs the script into the published package path; a non-zero exit from the signing tool
    // stops the test.
    const auto r = testing_support::RunProgram(NXSIGN_BINARY, {"sign", "--cert", TestPki("signer.pem"), "--key",
                                                               TestPki("signer.key"), unsignedPath, Package()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  void PublishConfig(const std::string& text) { WriteFile(DistFolder() + "/NebrixDiskSetup.config", text); }

  // Serves the dist folder with the server certificate that passes the pin check in the pinning
  // tests.
  std::unique_ptr<TestService> StartServers() {
    return std::make_unique<TestService>(env_, TestService::Options{"server-nebrix", false, {"dist:0:" + env_.Path("dist")}});
  }

  // Starts from the services' options and points the servers, the launcher factory and the
  // installer folder at this test's fixtures; test replaces the test server when given.
  setup::SetupOptions Environment(const TestService& production, std::wstring test = L"") {
    setup::SetupOptions e = services_.SetupOptions();
    e.testServer = test.empty() ? L"https://127.0.0.1:9/" : test;  // nobody listens on 9: refused at once
    e.productionServer = production.BaseUrl("dist");
    // Each launcher made records its restart command lines into restarts_, which the tests read
    // after the run.
    e.makeLauncher = [this](std::uint32_t) { return std::make_shared<RestartRecorder>(restarts_); };
    e.installerFolder = platform::FromUtf8(env_.Path("programdata"));
    e.language = L"en";  // no partner offer unless a test asks for one
    return e;
  }

  struct Outcome {
    // 99 marks a Wait that timed out, distinct from the engine's results 0 and 1.
    std::uint32_t result = 99;
    std::string events;
  };
  // Start must succeed; the run then gets up to 60 s before the events are snapshotted.
  Outcome RunEngine(setup::SetupManager& manager, RecordingSink& sink) {
    EXPECT_TRUE(manager.Start());
    Outcome outcome;
    outcome.result = manager.Wait(std::chrono::seconds(60)).value_or(99);
    outcome.events = sink.Events();
    return outcome;
  }

  std::string InstallerArgs() const { return ReadFile(env_.Path("installer-args")); }

  // Keeps only the package requests, dropping the configuration fetch.
  static std::vector<testing_support::LoggedRequest> PackageRequests(const TestService& service) {
    std::vector<testing_support::LoggedRequest> found;
    for (auto& r : service.Requests()) {
      if (r.path == "/share/dist/NebrixDisk30Setup_x64.exe?root") found.push_back(r);
    }
    return found;
  }

  TempEnv env_;
  app::Services services_;
  // Shared with every RestartRecorder the launcher factory makes.
  std::shared_ptr<std::vector<std::wstring>> restarts_ = std::make_shared<std::vector<std::wstring>>();
};

TEST_F(SetupEngineTest, HappyPathWithTheWizardsEvents) {
  PublishConfig(ConfigWithHash("BrowserManagerRatio=100\r\nExpQ1=1\r\n"));
  // The padding makes the package large; the bar must still end at 65535 and never move back.
  PublishInstaller(0, 300'000);
  auto servers = StartServers();
  RecordingSink sink;
  setup::SetupParams params;
  params.userProcessId = 4321;
  params.rootFolder = L"/home/u/Disk\\";
  params.installerSwitches = L" -nodesktop";
  params.token = L"tok";
  params.wizardHideMode = 0;
  setup::SetupManager* engine = nullptr;
  // The hook answers 27 on the engine's thread; engine is filled in after the manager exists and
  // before Start.
  sink.onPartner = [&engine] { engine->SetPartnerSelection(27); };
  setup::SetupOptions environment = Environment(*servers);
  environment.language = L"ru";
  // With fixed draws, every outcome that depends on a draw, such as the offer mode and the
  // experiment values read below, comes out the same each run.
  SevenEnv sevens;
  setup::SetupManager manager(&sink, params, /*silent=*/false, environment, sevens);
  engine = &manager;
  const Outcome outcome = RunEngine(manager, sink);

  EXPECT_EQ(outcome.result, 0u);
  // The order is exact: state 1 appears twice, and the partner entry falls after state 4 and
  // before state 5.
  EXPECT_EQ(outcome.events,
            "progress -1; state 1; state 1; progress; state 3; progress -1; state 4; partner 7; state 5; ");
  const auto progress = sink.Progress();
  ASSERT_FALSE(progress.empty());
  // 65535 is the full bar, and a sorted list means the bar never moved back.
  EXPECT_EQ(progress.back(), 65535);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // Each switch arrives on its own line, and the leading space of installerSwitches adds no empty
  // argument.
  EXPECT_EQ(InstallerArgs(), "-install\n4321\n/home/u/Disk\\\n-disablestartprogram\n-nodesktop\n")
      << "the trailing backslash, doubled inside the quotes, reaches the installer as one";
  ASSERT_EQ(restarts_->size(), 1u);
  // The token is quoted and there is no -nolicence, since licenceAccepted was left unset.
  EXPECT_EQ((*restarts_)[0], L"-startdisk -settoken \"tok\" -nosendtelemetry");
  std::wstring value;
  // These values were written under the product key during the run.
  EXPECT_TRUE(sys::GetStringValue(sys::GetProductKeyPath(), L"ExperimentX", value, sys::HKCU));
  EXPECT_EQ(value, L"experiment2-show-browser-manager");
  std::uint32_t group = 0;
  EXPECT_TRUE(sys::GetDwordValue(sys::GetProductKeyPath(), L"ExpQ1Group", group, sys::HKCU));
  EXPECT_EQ(group, 1u);
  // Every listed activity code must have been recorded.
  for (int code : {28361, 28364, 28365, 28646, 28649, 28264, 28265, 28535, 28648, 28650, 28414}) {
    EXPECT_TRUE(telemetry::HasEvent(code)) << code;
  }
  EXPECT_FALSE(FileExists(platform::ToUtf8(manager.installerPath()))) << "the package is tidied away";

  // There are exactly two requests, the configuration and then the package once, with no retry.
  const auto requests = servers->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/share/dist/NebrixDiskSetup.config");
  EXPECT_EQ(requests[1].path, "/share/dist/NebrixDisk30Setup_x64.exe?root");
  EXPECT_EQ(requests[1].headers.at("User-Agent"),
            "Nebrix.Disk {\"os\":\"windows\",\"vsn\":\"999.999.999.999\",\"id\":\"63A7BB0C3D9A2845C809DBC72D285EF4\"}");
}

TEST_F(SetupEngineTest, ATestServerThatDoesNotAnswerGivesWayToProduction) {
  PublishConfig(ConfigWithHash("ExpQ1=0\n"));
  PublishInstaller(0);
  auto production = StartServers();
  // A second server stands in as the test server, and it holds every answer back for 5 s.
  auto silentTest = std::make_unique<TestService>(env_, TestService::Options{"server-nebrix", false, {"dist:0:" + env_.Path("dist")}});
  silentTest->SetRules(R"([{"delay_ms": 5000, "status": 200, "body": "late"}])");
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, true, Environment(*production, silentTest->BaseUrl("dist")));
  // Timing starts here: two quick tries, each given up long before the 5 s delay, keep the whole
  // run under 10 s.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunEngine(manager, sink).result, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "3 s per quick try";
  EXPECT_EQ(silentTest->Requests().size(), 2u) << "one quick try each for the configuration and the package";
  // Production then serves each file once.
  EXPECT_EQ(production->Requests().size(), 2u);
}

TEST_F(SetupEngineTest, A404IsTriedFourTimesThenTheDownloadFails) {
  auto servers = StartServers();  // nothing published
  RecordingSink sink;
  setup::SetupOptions environment = Environment(*servers);
  environment.language = L"ru";
  setup::SetupManager manager(&sink, {}, false, environment);
  const Outcome outcome = RunEngine(manager, sink);
  EXPECT_EQ(outcome.result, 1u);
  // error 0 follows the two state 1 entries with no progress, because the package never arrived.
  EXPECT_EQ(outcome.events, "progress -1; state 1; state 1; error 0; ");
  EXPECT_EQ(servers->Requests().size(), 8u) << "four attempts for the configuration, four for the package";
  // The installer never ran.
  EXPECT_FALSE(FileExists(env_.Path("installer-args")));
  EXPECT_TRUE(telemetry::HasEvent(28647)) << "no configuration: no offer";
}

TEST_F(SetupEngineTest, ADroppedConnectionResumesWithARangeAndGivesTheExactPackage) {
  PublishInstaller(0, 500'000);
  auto servers = StartServers();
  // The first package answer breaks after 200000 bytes, and later answers are whole.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "close_after": 200000, "times": 1}])");
  RecordingSink sink;
  auto checks = std::make_shared<testing_support::CheckRecord>();
  setup::SetupOptions environment = Environment(*servers);
  // Wraps the real package check, so each verdict and the checked bytes are recorded.
  environment.packageCheck = testing_support::RecordingChecks(environment.packageCheck, checks);
  setup::SetupManager manager(&sink, {}, true, environment);
  EXPECT_EQ(RunEngine(manager, sink).result, 0u);
  // There is a single check: the resumed file is checked once, as a whole.
  EXPECT_EQ(checks->verdicts, std::vector<bool>{true});
  EXPECT_TRUE(checks->file == ReadFile(Package())) << "byte-identical to the published package";
  const auto requests = PackageRequests(*servers);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.count("Range"), 0u);
  // The resume asks for the bytes from 200000 on, exactly where the first answer stopped.
  EXPECT_EQ(requests[1].headers.count("Range") ? requests[1].headers.at("Range") : "", "bytes=200000-");
}

TEST_F(SetupEngineTest, ATamperedPackageIsRejectedDeletedAndFetchedAgain) {
  PublishInstaller(0);
  // Byte 20 of the signed package gets one bit flipped after signing, so every download fails its
  // check.
  std::string package = ReadFile(Package());
  package[20] ^= 0x20;
  WriteFile(Package(), package);
  auto servers = StartServers();
  RecordingSink sink;
  auto checks = std::make_shared<testing_support::CheckRecord>();
  setup::SetupOptions environment = Environment(*servers);
  environment.packageCheck = testing_support::RecordingChecks(environment.packageCheck, checks);
  setup::SetupManager manager(&sink, {}, false, environment);
  const Outcome outcome = RunEngine(manager, sink);
  EXPECT_EQ(outcome.result, 1u);
  // Four transfers in all, the same count of tries the 404 test sees.
  EXPECT_EQ(checks->verdicts, std::vector<bool>(4, false))
      << "each complete transfer is checked, and each failure starts from zero";
  const auto progress = sink.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 65535) << "the bar restarts with the file";
  // No request resumes: after a failed check the next try starts from zero.
  for (const auto& r : PackageRequests(*servers)) EXPECT_EQ(r.headers.count("Range"), 0u);
  EXPECT_FALSE(FileExists(env_.Path("installer-args"))) << "a bad package is never started";
  EXPECT_FALSE(FileExists(platform::ToUtf8(manager.installerPath())));
}

// No installer is larger than the configured bound: an endless body, or one
// that announces more, or fresh endless answers to every resumed request,
// never make the file grow past it, and what came is removed each time.
TEST_F(SetupEngineTest, APackageLargerThanAnInstallerCanBeIsRefusedAndRemoved) {
  // The published package is small; only the server rules make it look large.
  PublishInstaller(0);
  struct Case {
    const char* name;
    const char* rules;
  };
  // In the third case the first answer announces 10000000 bytes and breaks at 150000, so every
  // resume would add to the 150000 bytes already on disk, while each later answer never ends.
  const Case cases[] = {
      {"an endless body", R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "endless": true}])"},
      {"a length above the bound", R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "content_length": 10000000}])"},
      {"resumed answers that never end",
       R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "close_after": 150000, "content_length": 10000000,
            "times": 1},
           {"path": "/share/dist/NebrixDisk30Setup_x64.exe", "endless": true}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto servers = StartServers();
    servers->SetRules(c.rules);
    RecordingSink sink;
    setup::SetupOptions environment = Environment(*servers);
    // 200000 is the bound: the file may reach it but never pass it.
    environment.maximumPackage = 200'000;
    // The largest the file ever was, seen by a thread that watches it.
    std::atomic<bool> done{false};
    // Written only by the watcher and read only after join, which orders the two.
    std::uint64_t largest = 0;
    setup::SetupManager manager(&sink, {}, false, environment);
    // The path is known before Start, so the watcher can poll it from the beginning.
    const std::string package = platform::ToUtf8(manager.installerPath());
    std::thread watcher([&] {
      while (!done) {
        std::error_code error;
        // On failure, file_size with an error code returns the all-ones value; multiplying by
        // !error turns that into 0, so a missing file counts as 0 bytes.
        largest = std::max<std::uint64_t>(largest, std::filesystem::file_size(package, error) * !error);
        // The watcher polls every 2 ms, so growth between polls can be missed, and largest is a
        // lower bound on the true peak.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const Outcome outcome = RunEngine(manager, sink);
    // The watcher is stopped only after the run ends, so it sees the file through every attempt.
    done = true;
    watcher.join();
    EXPECT_EQ(outcome.result, 1u);
    EXPECT_NE(outcome.events.find("error 0"), std::string::npos) << outcome.events;  // DownloadFailed
    EXPECT_LE(largest, 200'000u);
    // Whatever arrived is deleted.
    EXPECT_FALSE(FileExists(package));
    EXPECT_FALSE(FileExists(env_.Path("installer-args")));
  }
}

// Another program rewrites part of the package while it downloads, to add
// a command of its own: the verdict is about the file that would run, so
// the changed package is refused and fetched again, and the command never
// runs.
TEST_F(SetupEngineTest, APackageChangedOnDiskDuringTheDownloadNeverRuns) {
  PublishInstaller(0, 500'000);
  const std::string genuine = ReadFile(Package());
  // This is the offset of the exit line in the genuine package; writing there puts the injected
  // line where the shell would read it before exiting.
  const std::size_t exitLine = genuine.find("exit 0");
  ASSERT_NE(exitLine, std::string::npos);
  auto servers = StartServers();
  // Chunks of 16 KiB every 20 ms mean 100000 bytes take about 7 chunks, roughly 140 ms, which
  // gives the intruder time to act.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 16384, "chunk_delay_ms": 20}])");
  RecordingSink sink;
  auto checks = std::make_shared<testing_support::CheckRecord>();
  setup::SetupOptions environment = Environment(*servers);
  environment.packageCheck = testing_support::RecordingChecks(environment.packageCheck, checks);
  setup::SetupManager manager(&sink, {}, true, environment);
  const std::string partial = platform::ToUtf8(manager.installerPath());
  const std::string injected = env_.Path("injected");
  // Waits up to 1000 × 5 ms for the file to pass 100000 bytes, then overwrites at the exit line's
  // offset, in a part already written.
  std::thread intruder([&] {
    for (int i = 0; i < 1000; ++i) {
      if (std::filesystem::exists(partial) && std::filesystem::file_size(partial) > 100'000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fstream file(partial, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(exitLine));
    file << "touch " << injected << "\n";
  });
  const Outcome outcome = RunEngine(manager, sink);
  intruder.join();
  EXPECT_EQ(outcome.result, 0u) << "the package fetched again starts";
  EXPECT_FALSE(FileExists(injected)) << "the command added on disk ran";
  ASSERT_FALSE(checks->verdicts.empty());
  EXPECT_EQ(checks->verdicts.back(), true);
  // Exactly one check is accepted and it is the last: the altered file was refused and the genuine
  // one fetched again, two package requests in all.
  EXPECT_EQ(std::count(checks->verdicts.begin(), checks->verdicts.end(), true), 1);
  EXPECT_TRUE(checks->file == genuine);
  EXPECT_EQ(PackageRequests(*servers).size(), 2u);
}

// The guard a package file has against other programs: another opener is
// noticed, and the guard comes back only once nobody else holds the file.
TEST(DownloadFile, AnotherProgramOpeningThePackageIsNoticed) {
  TempEnv env;
  const std::string path = env.Path("package");
  setup::DownloadFile file(path);
  ASSERT_TRUE(file.valid());
  // Asks for the guard; Guarded() reports whether it was granted.
  file.KeepOthersOut();
  ASSERT_TRUE(file.Guarded()) << "leases on this file system";
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  file.Append(bytes, sizeof bytes);
  EXPECT_TRUE(file.Untouched()) << "our own writes are no intrusion";
  {
    // This read-only open also refuses anything but a regular file; it fails while the guard
    // holds, and the attempt is what Untouched() then reports.
    const platform::File other = platform::OpenFile(path, platform::kOpenRead | platform::kOpenRegularOnly);
    EXPECT_FALSE(other.valid()) << "a non-blocking opener is turned away, and noticed";
    EXPECT_FALSE(file.Untouched());
    // A second open succeeds, because the guard gave way once it noticed.
    const platform::File again = platform::OpenFile(path, platform::kOpenRead);
    ASSERT_TRUE(again.valid()) << "once noticed, others are let in";
    // RenewGuard fails while another handle is open; the block ends before the next call and
    // closes both handles.
    EXPECT_FALSE(file.RenewGuard()) << "held open elsewhere";
  }
  // With the other opens closed, the guard returns and the intrusion flag is cleared.
  EXPECT_TRUE(file.RenewGuard());
  EXPECT_TRUE(file.Untouched());
}

// A first attempt that got a tiny body (which fails its check) does not
// leave the bar at its end: the next attempt's answer gives the length.
TEST_F(SetupEngineTest, TheBarFollowsEachAttemptsOwnLength) {
  PublishInstaller(0, 500'000);
  auto servers = StartServers();
  // The first answer is the 4-byte body tiny with status 200, once; later answers send the real
  // package in 16 KiB chunks.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "status": 200, "body": "tiny", "times": 1},
                        {"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 16384}])");
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, true, Environment(*servers));
  EXPECT_EQ(RunEngine(manager, sink).result, 0u);
  const auto progress = sink.Progress();
  // This finds the first full bar, which the tiny body produced.
  const auto end = std::find(progress.begin(), progress.end(), 65535);
  ASSERT_NE(end, progress.end()) << "the tiny body filled the bar";
  // After it come at least ten positions strictly between 0 and full, so the bar restarted for the
  // real download.
  EXPECT_GE(std::count_if(end, progress.end(), [](std::int32_t p) { return p > 0 && p < 65535; }), 10)
      << "the real download moves the bar again";
}

// The verdict is about the bytes on disk: a byte changed in the partial file
// while the engine waits to resume is caught, though every byte that came
// over the wire was right; the package is then fetched again from zero.
TEST_F(SetupEngineTest, AByteChangedOnDiskBetweenAttemptsIsCaught) {
  PublishInstaller(0, 500'000);
  auto servers = StartServers();
  // The first answer breaks at 200000 bytes; the resuming answer is held for 1.5 s, which is the
  // window for changing the file.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "close_after": 200000, "times": 1},
                        {"path": "/share/dist/NebrixDisk30Setup_x64.exe", "delay_ms": 1500, "times": 1}])");
  RecordingSink sink;
  auto checks = std::make_shared<testing_support::CheckRecord>();
  setup::SetupOptions environment = Environment(*servers);
  environment.packageCheck = testing_support::RecordingChecks(environment.packageCheck, checks);
  setup::SetupManager manager(&sink, {}, true, environment);
  // Started directly rather than through RunEngine, so the test can act while the engine waits.
  ASSERT_TRUE(manager.Start());
  // The resuming request waits at the server: change a byte of the part on disk.
  for (int i = 0; i < 200 && PackageRequests(*servers).size() < 2; ++i) {
    // Waits up to 200 × 20 ms, 4 s, for the resuming request to be logged.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(PackageRequests(*servers).size(), 2u);
  {
    // Opened for update in place, so only byte 100, inside the 200000 already received, changes;
    // the block closes the file before the engine goes on.
    std::fstream partial(platform::ToUtf8(manager.installerPath()), std::ios::in | std::ios::out | std::ios::binary);
    partial.seekp(100);
    partial.put('!');
  }
  EXPECT_EQ(manager.Wait(std::chrono::seconds(60)), std::optional<std::uint32_t>(0u));
  // Rejected (by its check, or unchecked while the other program still
  // held it open), then fetched again and accepted.
  EXPECT_EQ(checks->verdicts.back(), true);
  EXPECT_EQ(std::count(checks->verdicts.begin(), checks->verdicts.end(), true), 1);
  const auto requests = PackageRequests(*servers);
  ASSERT_EQ(requests.size(), 3u);
  // The middle request resumed; the third starts from zero.
  EXPECT_EQ(requests[1].headers.at("Range"), "bytes=200000-");
  EXPECT_EQ(requests[2].headers.count("Range"), 0u) << "from zero after the rejection";
  EXPECT_TRUE(checks->file == ReadFile(Package()));
}

TEST_F(SetupEngineTest, ABadConfigurationDigestMeansNoOffersButTheInstallerStillComes) {
  for (const bool upperCase : {false, true}) {
    // Each pass starts with no recorded events and no ExperimentX value, so the first pass cannot
    // satisfy the second's checks.
    telemetry::ReplaceEvents({});
    sys::DeleteProductValue(L"ExperimentX");
    // The first pass uses a fixed Hash value rather than the computed one. The second uses the
    // right digest in capitals. Both are treated as bad.
    PublishConfig(upperCase ? ConfigWithHash("BrowserManagerRatio=100\n", true)
                            : "BrowserManagerRatio=100\nHash=00000000000000000000000000000000\n");
    PublishInstaller(0);
    auto servers = StartServers();
    RecordingSink sink;
    setup::SetupOptions environment = Environment(*servers);
    environment.language = L"uk";
    setup::SetupManager manager(&sink, {}, false, environment);
    // Declining gives selection 0.
    sink.onPartner = [&manager] { manager.SetPartnerSelection(0); };
    const Outcome outcome = RunEngine(manager, sink);
    EXPECT_EQ(outcome.result, 0u);
    EXPECT_NE(outcome.events.find("partner 2;"), std::string::npos) << "the unconfigured offer: " << outcome.events;
    // 28647 is recorded and 28646 is not, as in the run where no configuration was fetched.
    EXPECT_TRUE(telemetry::HasEvent(28647));
    EXPECT_FALSE(telemetry::HasEvent(28646));
    std::wstring value;
    // With the configuration refused, its ratio writes no experiment value.
    EXPECT_FALSE(sys::GetStringValue(sys::GetProductKeyPath(), L"ExperimentX", value, sys::HKCU));
  }
}

TEST_F(SetupEngineTest, InstallerExitCodesAndTheirEvents) {
  // Exit codes 1 and 2 end the run with error 2 and error 3 right after the second progress -1,
  // with no state 4 or 5.
  const std::pair<int, std::string> cases[] = {
      {0, "progress -1; state 1; state 1; progress; state 3; progress -1; state 4; state 5; "},
      {1, "progress -1; state 1; state 1; progress; state 3; progress -1; error 2; "},
      {2, "progress -1; state 1; state 1; progress; state 3; progress -1; error 3; "},
  };
  for (const auto& [exitCode, events] : cases) {
    PublishInstaller(exitCode);
    auto servers = StartServers();
    RecordingSink sink;
    setup::SetupManager manager(&sink, {}, false, Environment(*servers));
    const Outcome outcome = RunEngine(manager, sink);
    // Any non-zero exit code gives result 1.
    EXPECT_EQ(outcome.result, exitCode == 0 ? 0u : 1u) << exitCode;
    EXPECT_EQ(outcome.events, events) << exitCode;
  }
}

TEST_F(SetupEngineTest, CancelDuringTheDownloadStopsItAtOnce) {
  PublishInstaller(0, 400'000);
  auto servers = StartServers();
  // Chunks of 4096 bytes every 50 ms make the 400000-byte package about 98 chunks, near 5 s, so it
  // is still downloading at 800 ms.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 4096, "chunk_delay_ms": 50}])");
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, false, Environment(*servers));
  ASSERT_TRUE(manager.Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const auto cancelled = std::chrono::steady_clock::now();
  manager.Cancel();
  const auto result = manager.Wait(std::chrono::seconds(5));
  // Wait must return within 1 s of Cancel, not when the transfer would have ended.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
  EXPECT_EQ(result, std::optional<std::uint32_t>(1u));
  EXPECT_EQ(sink.Events().find("error"), std::string::npos) << "a cancelled download is no failure to report";
  EXPECT_FALSE(FileExists(env_.Path("installer-args")));
}

// The close question pauses the engine; when the download ends meanwhile,
// the engine waits just before starting the installer. A Yes cancels, then
// lets the engine go on: it must stop there, not start the installer.
TEST_F(SetupEngineTest, ACancelThatComesWhileThePausedEngineWaitsToStartTheInstallerStartsNothing) {
  PublishInstaller(0);
  auto servers = StartServers();
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, false, Environment(*servers));
  std::atomic<bool> complete{false};
  sink.onProgress = [&](std::int32_t position) {
    // exchange makes only the first full-bar report pause the engine, even if 65535 is reported
    // again.
    if (position != 65535 || complete.exchange(true)) return;
    manager.Pause();  // the question opens as the last bytes arrive
  };
  ASSERT_TRUE(manager.Start());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits up to 30 s for the last bytes.
  while (!complete && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(complete);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the check is done; the engine waits
  // Cancel comes before Resume, so the engine sees the cancel as soon as it wakes.
  manager.Cancel();
  manager.Resume();
  EXPECT_EQ(manager.Wait(std::chrono::seconds(10)), std::optional<std::uint32_t>(1u));
  EXPECT_FALSE(FileExists(env_.Path("installer-args"))) << "no installer after Yes";
  // The client is not restarted either.
  EXPECT_TRUE(restarts_->empty());
}

TEST_F(SetupEngineTest, CancelWhileWaitingForThePartnerChoiceStillStartsTheClient) {
  PublishInstaller(0);
  auto servers = StartServers();
  RecordingSink sink;
  setup::SetupManager* engine = nullptr;
  sink.onPartner = [&engine] {
    // Cancel runs on a separate thread, not inside the engine's callback.
    std::thread([engine] { engine->Cancel(); }).detach();
  };
  setup::SetupOptions environment = Environment(*servers);
  environment.language = L"tr";
  setup::SetupManager manager(&sink, {}, false, environment);
  engine = &manager;
  // Result 0 and one restart: the cancel drops only the partner choice.
  EXPECT_EQ(RunEngine(manager, sink).result, 0u);
  EXPECT_EQ(restarts_->size(), 1u);
  EXPECT_TRUE(telemetry::HasEvent(28359)) << "no selection";
}

TEST(PartnerChoice, ArgumentsAndSummaryActivities) {
  struct Case {
    std::uint32_t selection;
    std::int32_t mode;
    std::wstring language;
    std::wstring arguments;
    std::vector<int> activities;
  };
  // Language picks the partner name: tr gives -tr, uk gives -ua. Selection 8 alone sets
  // NXBROWSER=y, 3 alone sets NXHOMEPAGE and NXQSEARCH, and 11 = 8 + 3 sets all three. Selections
  // 8 and 3 record none of the four activities.
  const Case cases[] = {
      {27, 7, L"tr", L"--partner disk-browser-tr-b --distr /passive /msicl \"NXBROWSER=y ILIGHT=1 NXHOMEPAGE=y NXQSEARCH=y NXBM=y\"", {28650}},
      {0, 7, L"uk", L"--partner disk-browser-ua-b --distr /passive /msicl \"NXBROWSER=n ILIGHT=1 NXHOMEPAGE=n NXQSEARCH=n NXBM=n\"", {28651}},
      {11, 3, L"ru", L"--partner disk-browser-a --distr /passive /msicl \"NXBROWSER=y ILIGHT=1 NXHOMEPAGE=y NXQSEARCH=y NXBM=n\"", {28653}},
      {8, 3, L"ru", L"--partner disk-browser-a --distr /passive /msicl \"NXBROWSER=y ILIGHT=1 NXHOMEPAGE=n NXQSEARCH=n NXBM=n\"", {}},
      {3, 2, L"ru", L"--partner disk-browser --distr /passive /msicl \"NXBROWSER=n ILIGHT=1 NXHOMEPAGE=y NXQSEARCH=y NXBM=n\"", {}},
  };
  for (const Case& c : cases) {
    telemetry::ReplaceEvents({});
    EXPECT_EQ(setup::PartnerArguments(c.selection, c.mode, c.language), c.arguments);
    setup::RecordPartnerSummary(c.selection, c.mode);
    // Only these four codes are checked; each must be present exactly when the row lists it.
    for (int code : {28650, 28651, 28653, 28654}) {
      const bool expected = std::find(c.activities.begin(), c.activities.end(), code) != c.activities.end();
      EXPECT_EQ(telemetry::HasEvent(code), expected) << c.selection << "/" << c.mode << " " << code;
    }
  }
  // Leaves no events behind for the next test.
  telemetry::ReplaceEvents({});
}

// A server that announces more than it sends: the whole package arrived,
// the connection broke, and the resumed request gets 416. The file as it is
// passes its check, and the installer runs.
TEST_F(SetupEngineTest, ACompletePackageBehindA416IsCheckedAsItIs) {
  PublishInstaller(0, 100'000);
  auto servers = StartServers();
  const std::size_t size = ReadFile(Package()).size();
  // The first answer announces 500 bytes more than the package holds.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "content_length": )" +
                    std::to_string(size + 500) + R"(, "times": 1}])");
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, true, Environment(*servers));
  EXPECT_EQ(RunEngine(manager, sink).result, 0u);
  EXPECT_TRUE(FileExists(env_.Path("installer-args")));
  const auto requests = PackageRequests(*servers);
  ASSERT_EQ(requests.size(), 2u);
  // For a package of size bytes, the resume asks from byte size on, past the end of what exists.
  EXPECT_EQ(requests[1].headers.at("Range"), "bytes=" + std::to_string(size) + "-");
}

// The quick try on the test server resumes a body cut short, as the
// production server would; the production server is never asked.
TEST_F(SetupEngineTest, TheQuickTryResumesABodyCutShort) {
  PublishConfig(ConfigWithHash("ExpQ1=0\n"));
  PublishInstaller(0, 200'000);
  auto production = StartServers();
  // A second server on the same folder stands in as the test server.
  auto test = StartServers();
  test->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "close_after": 50000, "times": 1}])");
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, true, Environment(*production, test->BaseUrl("dist")));
  EXPECT_EQ(RunEngine(manager, sink).result, 0u);
  const auto requests = PackageRequests(*test);
  ASSERT_EQ(requests.size(), 2u);
  // The second request goes to the same test server and starts at byte 50000, where the first
  // answer broke.
  EXPECT_EQ(requests[1].headers.at("Range"), "bytes=50000-");
  EXPECT_TRUE(PackageRequests(*production).empty());
}

// Setups started together each download into a folder of their own, and
// none deletes another's package.
TEST_F(SetupEngineTest, SetupsStartedTogetherDoNotCollide) {
  PublishInstaller(0, 300'000);
  auto servers = StartServers();
  // About 10 chunks of 32 KiB at 20 ms each make every download last around 200 ms, so the four
  // runs overlap.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 32768, "chunk_delay_ms": 20}])");
  std::vector<std::unique_ptr<RecordingSink>> sinks;
  std::vector<std::unique_ptr<setup::SetupManager>> managers;
  for (int i = 0; i < 4; ++i) {
    sinks.push_back(std::make_unique<RecordingSink>());
    managers.push_back(std::make_unique<setup::SetupManager>(sinks.back().get(), setup::SetupParams{}, true,
                                                             Environment(*servers)));
  }
  // installerPath is read before Start; four distinct paths show that each run picked its own.
  std::set<std::wstring> folders;
  for (auto& manager : managers) {
    folders.insert(manager->installerPath());
    ASSERT_TRUE(manager->Start());
  }
  EXPECT_EQ(folders.size(), 4u) << "one package path per run";
  for (auto& manager : managers) EXPECT_EQ(manager->Wait(std::chrono::seconds(60)), std::optional<std::uint32_t>(0u));
  EXPECT_FALSE(std::filesystem::exists(env_.Path("programdata/{3FE0EF39-1462-4094-9A42-43B4EE3C383B}")))
      << "the last run removes the shared folder";
}

// Links in the way of the package never lead it elsewhere: a link named like
// an abandoned run is no run (what it points at stays), and an installer
// folder that is itself a link is refused before anything is downloaded.
TEST_F(SetupEngineTest, LinksWhereThePackageGoesAreNeverFollowed) {
  PublishInstaller(0);
  auto servers = StartServers();
  // This is the installer folder under programdata; each case puts a directory link either inside
  // it or in its place.
  const std::string installerFolder = env_.Path("programdata/{3FE0EF39-1462-4094-9A42-43B4EE3C383B}");
  const std::string elsewhere = env_.Path("elsewhere");
  std::filesystem::create_directories(elsewhere);
  // This content must survive each run unchanged.
  WriteFile(elsewhere + "/precious.txt", "keep me");
  struct Case {
    const char* name;
    std::string link;
    bool installs;
  };
  for (const Case& c : {Case{"a run-like link inside", installerFolder + "/run-evil00", true},
                        Case{"the installer folder itself", installerFolder, false}}) {
    SCOPED_TRACE(c.name);
    // Each case starts with no installer folder and no trace of an earlier installer run.
    std::filesystem::remove_all(installerFolder);
    std::filesystem::create_directories(std::filesystem::path(c.link).parent_path());
    std::filesystem::create_directory_symlink(elsewhere, c.link);
    std::filesystem::remove(env_.Path("installer-args"));
    RecordingSink sink;
    setup::SetupManager manager(&sink, {}, true, Environment(*servers));
    const Outcome outcome = RunEngine(manager, sink);
    EXPECT_EQ(outcome.result, c.installs ? 0u : 1u);
    EXPECT_EQ(FileExists(env_.Path("installer-args")), c.installs);
    EXPECT_EQ(ReadFile(elsewhere + "/precious.txt"), "keep me");
    // The target's first entry must still be precious.txt.
    EXPECT_EQ(std::filesystem::directory_iterator(elsewhere)->path().filename(), "precious.txt")
        << "nothing was put there";
    // The link itself is left in place.
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
  }
}

// Another program renames the package away while it downloads and puts its
// own at the name: what starts is the package that was checked.
TEST_F(SetupEngineTest, APackageRenamedAwayAndReplacedDuringTheDownloadIsNotWhatStarts) {
  PublishInstaller(0, 300'000);
  auto servers = StartServers();
  // About 10 chunks of 32 KiB at 20 ms each give the swapper time to act.
  servers->SetRules(R"([{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 32768, "chunk_delay_ms": 20}])");
  RecordingSink sink;
  setup::SetupManager manager(&sink, {}, true, Environment(*servers));
  const std::string package = platform::ToUtf8(manager.installerPath());
  std::atomic<bool> swapped{false};
  std::thread swapper([&] {
    // Polls up to 5000 times at 1 ms; on the first non-empty size it moves the partial file aside
    // and writes an executable script at the old name, once.
    for (int i = 0; i < 5000 && !swapped; ++i) {
      std::error_code error;
      if (std::filesystem::file_size(package, error) > 0 && !error) {
        std::filesystem::rename(package, package + ".moved", error);
        WriteFile(package, "#!/bin/sh\ntouch " + env_.Path("impostor-ran") + "\n");
        ::chmod(package.c_str(), 0700);
        swapped = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const Outcome outcome = RunEngine(manager, sink);
  swapper.join();
  ASSERT_TRUE(swapped) << "the package was seen while it downloaded";
  EXPECT_EQ(outcome.result, 0u);
  EXPECT_TRUE(FileExists(env_.Path("installer-args"))) << "the checked package ran";
  // The script left at the name never ran.
  EXPECT_FALSE(FileExists(env_.Path("impostor-ran")));
}

// A launcher whose restart of this program fails outright.
class FailingRestart : public RestartRecorder {
 public:
  using RestartRecorder::RestartRecorder;
  // Every restart throws, so the run sees the client start fail, and nothing is added to
  // restarts_.
  std::int32_t StartSelfAsUser(const std::wstring&, std::uint32_t) override {
    throw launch::LauncherSLException(L"StartUsingPid failed.");
  }
};

TEST_F(SetupEngineTest, AClientStartThatFailsStillFinishesAndTidiesUp) {
  PublishInstaller(0);
  auto servers = StartServers();
  RecordingSink sink;
  setup::SetupOptions environment = Environment(*servers);
  // Same shared list, but every launcher made throws on restart.
  environment.makeLauncher = [this](std::uint32_t) { return std::make_shared<FailingRestart>(restarts_); };
  setup::SetupManager manager(&sink, {}, false, environment);
  const Outcome outcome = RunEngine(manager, sink);
  EXPECT_EQ(outcome.result, 0u) << "the installer ran";
  // The events match a normal run, so the failed start adds no error.
  EXPECT_EQ(outcome.events, "progress -1; state 1; state 1; progress; state 3; progress -1; state 4; state 5; ");
  // The installer folder is removed anyway.
  EXPECT_FALSE(std::filesystem::exists(env_.Path("programdata/{3FE0EF39-1462-4094-9A42-43B4EE3C383B}")));
}

TEST(ComposedCommandLines, AValueBetweenQuotesArrivesAsOneArgument) {
  setup::SetupParams params;
  // A token with a space and a quote, and a root folder with quotes and a trailing backslash:
  // values that split wrongly unless quoted and escaped.
  params.token = L"a b\"c";
  params.rootFolder = L"/home/u/My \"Disk\"\\";
  params.licenceAccepted = true;
  // A quoted program name goes in front, so the split yields the program first, as a real command
  // line would.
  const auto restart = platform::SplitCommandLine(L"\"/opt/x\" " + setup::ClientStartArguments(params, false));
  // licenceAccepted adds -nolicence to the restart line.
  EXPECT_EQ(restart, (std::vector<std::wstring>{L"/opt/x", L"-startdisk", L"-settoken", L"a b\"c", L"-nolicence",
                                               L"-nosendtelemetry"}));
  // With true as the second argument the installer line ends in -silent, and the unset
  // userProcessId appears as 0.
  const auto installer = platform::SplitCommandLine(L"\"/opt/x\" " + setup::InstallerArguments(params, true));
  EXPECT_EQ(installer, (std::vector<std::wstring>{L"/opt/x", L"-install", L"0", L"/home/u/My \"Disk\"\\",
                                                 L"-disablestartprogram", L"-silent"}));
}

}  // namespace
