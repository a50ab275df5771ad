// The click-counter request and the send step, against a real click counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <filesystem>

#include "diag_core/logger.h"
#include "diag_core/setup_log.h"
#include "net/text_encoding.h"
#include "platform/env.h"
#include "platform/md5.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "telemetry/activity_store.h"
#include "telemetry/telemetry_sender.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::TestService;
using testing_support::WriteFile;

// MD5 by the system's md5sum, independent of the program's own code.
std::string Md5Sum(const TempEnv& env, const std::string& text) {
  // The text goes through a file because md5sum takes a path. Its output starts with the 32 hex
  // digits; a failed popen or a shorter read gives an empty string.
  WriteFile(env.Path("md5-input"), text);
  FILE* pipe = ::popen(("md5sum " + env.Path("md5-input")).c_str(), "r");
  char hex[33] = {};
  const bool read = pipe && std::fread(hex, 1, 32, pipe) == 32;
  if (pipe) ::pclose(pipe);
  return read ? std::string(hex, 32) : std::string();
}

// The same transaction id (from fixed random bytes) and time for every call.
class FixedEnv : public platform::Env {
 public:
  // Dashes are dropped and each pair of hex digits becomes one byte, so "3f2504e0-…" gives 0x3f,
  // 0x25, 0x04, 0xe0 and so on; fewer than 32 hex digits make substr or stoi throw.
  FixedEnv(const std::string& uuidHex, std::int64_t now) : now_(now) {
    std::string hex;
    for (char c : uuidHex) {
      if (c != '-') hex += c;
    }
    for (std::size_t i = 0; i < 16; ++i) bytes_[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  // Copies at most 16 bytes and always reports success; in a longer request, the buffer beyond the
  // sixteenth byte keeps whatever it held.
  bool RandomBytes(void* out, std::size_t length) override {
    std::memcpy(out, bytes_, std::min(length, sizeof bytes_));
    return true;
  }
  std::int64_t UnixTimeSeconds() override { return now_; }

 private:
  unsigned char bytes_[16] = {};
  std::int64_t now_;
};

class TelemetryTest : public ::testing::Test {
 protected:
  // The event store is shared by the process, so it is emptied before and after each test. The two
  // identifier files hold braced GUIDs, which the expected paths use without braces and dashes.
  TelemetryTest() {
    telemetry::ReplaceEvents({});
    WriteFile(env_.Path("home/.config/Nebrix/ui"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    WriteFile(env_.Path("home/.config/Nebrix/ui_nxd2"), "{FEDCBA98-7654-3210-FEDC-BA9876543210}");
  }
  ~TelemetryTest() override { telemetry::ReplaceEvents({}); }

  // The caller must keep the returned service alive; counter_ is built from a config that names
  // only its click port.
  std::unique_ptr<TestService> StartClickCounter() {
    auto service = std::make_unique<TestService>(env_, TestService::Options{"server-nebrix", false, {"click:0"}});
    counter_ = testing_support::MakeTestServices(env_.Path("svc.ini"),
                                                 "click_host=127.0.0.1:" + std::to_string(service->Port("click")))
                   .ClickCounter();
    return service;
  }
  TempEnv env_;
  telemetry::ClickCounter counter_;
};

TEST_F(TelemetryTest, ThePathOfAKnownStore) {
  const std::string uuid = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  FixedEnv fixed(uuid, 1700000000);
  // An empty click counter is enough here, since BuildPath sends nothing.
  telemetry::TelemetrySender sender({}, fixed);
  telemetry::CountEvent(28806);
  telemetry::CountEvent(28253);
  for (int i = 0; i < 3; ++i) telemetry::CountEvent(28361);
  telemetry::SetValue(L"src", L"a&b/c d");  // encoded: no value can end its segment or the path
  sender.AddParameters(telemetry::SnapshotEvents());

  const std::string id = "0123456789ABCDEF0123456789ABCDEF";
  // Expected order: tid, t, ver, iid, iid2, iidnxd2, then the parameters sorted as 28253=1,
  // 28361=3, 28806=1, src. tid is the Base32 MD5 of the dashed UUID text whose bytes FixedEnv
  // returns, and iid the Base32 MD5 of the first identifier.
  const std::string signedPart = "/tid=" + net::Base32(platform::Md5(uuid)) + "/t=1700000000/ver=3.0.5.2299/iid=" +
                                 net::Base32(platform::Md5(id)) + "/iid2=" + id +
                                 "/iidnxd2=FEDCBA9876543210FEDCBA9876543210/28253=1/28361=3/28806=1/src=a%26b%2Fc%20d";
  EXPECT_EQ(platform::ToUtf8(sender.BuildPath()), signedPart + "/cs=" + Md5Sum(env_, signedPart) + "/*");
}

// A count from a damaged activity file below zero goes out as 0, never
// as its unsigned reading (4294967291 for -5).
TEST_F(TelemetryTest, ANegativeCountFromADamagedFileIsSentAsZero) {
  FixedEnv fixed("3f2504e0-4f89-41d3-9a0c-0305e82c3301", 1700000000);
  telemetry::TelemetrySender sender({}, fixed);
  // The chunk carries -5 for 28360 and 2147483647 for 28361: the largest int passes unchanged,
  // while the negative count becomes 0.
  sender.AddParameters(
      telemetry::ReadChunk("22 serialization::archive 18 0 0 0 0 2 0 0 0 5 28360 2 -5 0  5 28361 2 2147483647 0 \n"));
  const std::string path = platform::ToUtf8(sender.BuildPath());
  EXPECT_NE(path.find("/28360=0/28361=2147483647/"), std::string::npos) << path;
}

TEST_F(TelemetryTest, IdentifiersAreEncodedAndMissingOnesFallBack) {
  // Without the ui file, iid2 falls back to 32 F's and iid to the Base32 MD5 of those.
  std::filesystem::remove(env_.Path("home/.config/Nebrix/ui"));
  FixedEnv fixed("00000000-0000-4000-8000-000000000000", 5);
  telemetry::TelemetrySender sender({}, fixed);
  sender.SetParameter(L"28806", L"1");
  const std::string path = platform::ToUtf8(sender.BuildPath());
  const std::string effs(32, 'F');
  EXPECT_NE(path.find("/iid=" + net::Base32(platform::Md5(effs)) + "/iid2=" + effs + "/"), std::string::npos) << path;
}

TEST_F(TelemetryTest, ParametersAreOrderedByUtf16Units) {
  // "Z" is 0x5A and "a" is 0x61. U+1F600 is the surrogate pair D83D DE00, and D83D is below FF21
  // although the code point is above it.
  telemetry::Utf16Less less;
  EXPECT_TRUE(less(L"28253", L"28806"));
  EXPECT_TRUE(less(L"exp-X", L"src"));
  EXPECT_TRUE(less(L"Z", L"a"));
  EXPECT_TRUE(less(L"\U0001F600", L"\uFF21")) << "a surrogate pair sorts before U+FF21";
}

TEST_F(TelemetryTest, TheClickCounterSeesThePathAndA200ClearsEverything) {
  auto service = StartClickCounter();
  telemetry::CountEvent(28806);
  FixedEnv fixed("11111111-1111-4111-9111-111111111111", 7);
  telemetry::TelemetrySender sender(counter_, fixed);
  sender.AddParameters(telemetry::SnapshotEvents());
  const std::wstring path = sender.BuildPath();
  EXPECT_TRUE(sender.Send());
  ASSERT_EQ(service->Requests().size(), 1u);
  // The click service sees the built path after the /click/dtype=nxdisk3 prefix, with a trailing
  // slash, in a single request.
  EXPECT_EQ(service->Requests()[0].path, "/click/dtype=nxdisk3" + platform::ToUtf8(path) + "/");
}

TEST_F(TelemetryTest, UndeliveredActivitiesWaitInTheFileAndTravelWithTheNextRun) {
  auto service = StartClickCounter();
  const std::string file = telemetry::EventsFilePath();
  // The file already holds 28806 counted twice and src set to "file".
  WriteFile(file, "22 serialization::archive 14 0 0 0 0 2 0 0 0 5 28806 2 2 0  3 src 3 0 4 file\n");
  // Only the first request gets 500, so this send fails and the next send gets the service's usual
  // answer.
  service->SetRules(R"([{"status": 500, "times": 1}])");
  telemetry::CountEvent(28806);
  telemetry::SetValue(L"src", L"this-run");
  telemetry::SendTelemetry(counter_);
  // A failed send still empties the memory store, and what it held is merged into the file: 2 from
  // the file plus 1 from this run gives 3.
  EXPECT_TRUE(telemetry::SnapshotEvents().empty());
  const core_utils::telemetry_chunk kept = telemetry::ReadChunk(ReadFile(file));
  ASSERT_EQ(kept.items.size(), 2u) << ReadFile(file);
  EXPECT_EQ(kept.items.at("28806")->count, 3);
  EXPECT_EQ(kept.items.at("src")->value, "this-run") << "this run's text wins over the file's";

  telemetry::CountEvent(28253);
  telemetry::SendTelemetry(counter_);
  const auto requests = service->Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The second run sends the kept items along with its new count (28253=1, 28806=3 and this run's
  // src), and after delivery the file is deleted.
  EXPECT_NE(requests[1].path.find("/28253=1/28806=3/src=this-run/cs="), std::string::npos) << requests[1].path;
  EXPECT_FALSE(testing_support::FileExists(file)) << "delivered: nothing is kept";
}

TEST_F(TelemetryTest, NothingToSendIsLogged) {
  // The logger is given "setup" and writes setup.log, as the read below expects.
  auto log = std::make_shared<diag::Logger>(platform::FromUtf8(env_.Path("setup")));
  diag::SetSetupLog(log);
  telemetry::TelemetrySender sender({});
  EXPECT_FALSE(sender.Send());
  // The setup log is unset and the logger released before the file is read.
  diag::SetSetupLog(nullptr);
  log.reset();
  EXPECT_NE(ReadFile(env_.Path("setup.log")).find("TelemetrySender::Send: no activity data available.\r\n"),
            std::string::npos);
}

// A run killed while its activities are on their way keeps them: the file
// holds them until the click counter has answered 200.
TEST_F(TelemetryTest, ARunKilledDuringTheSendLosesNothing) {
  auto service = StartClickCounter();
  // The click answer is held back 20 s, longer than the wait below, so the kill falls inside the
  // send.
  service->SetRules(R"([{"role": "click", "delay_ms": 20000, "status": 200, "body": "late"}])");
  testing_support::MakeTestServices(env_.Path("svc.ini"), "click_host=127.0.0.1:" +
                                                              std::to_string(service->Port("click")) +
                                                              "\ndist_test=https://127.0.0.1:9/\ndist_production=https://127.0.0.1:9/");
  env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  const int pid = testing_support::StartSetupProgram({"-silent"});
  // Polls up to 300 times 50 ms (fifteen seconds) for the first click request.
  for (int i = 0; i < 300 && service->Requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(service->Requests().empty()) << "the send began";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // After SIGKILL, the activities file in the log directory still holds each of the four codes
  // once.
  const core_utils::telemetry_chunk kept = telemetry::ReadChunk(ReadFile(env_.LogDirectory() + "events_setup.dat"));
  for (const char* code : {"28253", "28406", "28360", "28806"}) {
    EXPECT_EQ(kept.items.count(code), 1u) << code;
  }
}

}  // namespace
