// The HTTP client against real HTTPS servers on 127.0.0.1 (tools/nxservice).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "launch/launcher.h"
#include "net/win_http_client.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "support/temp_env.h"
#include "support/test_service.h"

namespace {

using net::WinHttpClient;
using testing_support::TempEnv;
using testing_support::TestService;
using testing_support::ReadFile;
using testing_support::WriteFile;

class ChunkCollector : public WinHttpClient::IResponceReader {
 public:
  void OnData(const std::uint8_t* data, std::size_t length) override {
    EXPECT_GT(length, 0u);
    EXPECT_LE(length, WinHttpClient::kChunkSize);
    bytes.append(reinterpret_cast<const char*>(data), length);
    ++calls;
  }
  std::string bytes;
  int calls = 0;
};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { trust_ = testing_support::MakeTestServices(env_.Path("svc.ini")).serverTrust; }
  std::string Dist() const { return env_.Path("dist"); }
  std::unique_ptr<TestService> Start(TestService::Options options = {}) {
    std::filesystem::create_directories(Dist());
    options.roles = {"dist:0:" + Dist(), "click:0", "oauth:0"};
    return std::make_unique<TestService>(env_, options);
  }
  TempEnv env_;
  std::shared_ptr<const net::ServerTrust> trust_;
};

TEST_F(HttpClientTest, JoinsTheRemotePathAsTheServerSeesIt) {
  auto service = Start();
  const std::wstring root = service->BaseUrl("click");
  struct Case {
    std::wstring base;
    std::wstring remote;
    std::string seen;
  };
  const Case cases[] = {
      {root + L"dir", L"sub\\file.txt", "/dir/sub/file.txt"},
      {root + L"dir/", L"/x", "/dir/x"},
      {root + L"dir/", L"\\x", "/dir/x"},
      {root + L"dir", L"", "/dir/"},
      {root + L"click/dtype=nxdisk3/tid=a/cs=b/*", L"", "/click/dtype=nxdisk3/tid=a/cs=b/*/"},
      {root, L"a?b=1&c=%41", "/a?b=1&c=%41"},
      {root, L"text with blank/Диск", "/text%20with%20blank/%D0%94%D0%B8%D1%81%D0%BA"},
  };
  for (const Case& c : cases) {
    WinHttpClient client(c.base, L"", true, trust_);
    ASSERT_TRUE(client.Request(c.remote, L"GET", L"", nullptr, 0, 0)) << platform::ToUtf8(client.ErrorText());
    EXPECT_EQ(client.StatusCode(), 200u);
    EXPECT_EQ(service->Requests().back().path, c.seen) << platform::ToUtf8(c.remote);
  }
}

TEST_F(HttpClientTest, AnyStatusIsASuccessfulRequest) {
  auto service = Start();
  WinHttpClient client(service->BaseUrl("dist"), L"", true, trust_);
  ASSERT_TRUE(client.Request(L"missing.exe", L"GET", nullptr, nullptr, 0, 0));
  EXPECT_EQ(client.StatusCode(), 404u);
  service->SetRules(R"([{"status": 500, "body": "broken"}])");
  ASSERT_TRUE(client.Request(L"x", L"GET", nullptr, nullptr, 0, 0));
  EXPECT_EQ(client.StatusCode(), 500u);
  std::string body;
  EXPECT_TRUE(client.ReadResponse(body));
  EXPECT_EQ(body, "broken");
  EXPECT_EQ(client.ErrorText(), L"");
}

TEST_F(HttpClientTest, EmptyBodyReadsAsCompleteWithoutData) {
  auto service = Start();
  WriteFile(Dist() + "/empty.cfg", "");
  WinHttpClient client(service->BaseUrl("dist"), L"", true, trust_);
  ASSERT_TRUE(client.Request(L"empty.cfg", L"GET", nullptr, nullptr, 0, 0));
  ChunkCollector reader;
  EXPECT_TRUE(client.ReadResponse(nullptr, &reader));
  EXPECT_EQ(reader.calls, 0);
}

TEST_F(HttpClientTest, LargeBodyIsStreamedInOrderOverOneConnection) {
  auto service = Start();
  std::string payload(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 random(7);
  for (char& c : payload) c = static_cast<char>(random());
  WriteFile(Dist() + "/setup.exe", payload);
  WinHttpClient client(service->BaseUrl("dist"), L"", true, trust_);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(client.Request(L"setup.exe", L"GET", L"Range: bytes=0-\r\n", nullptr, 0, 3000));
    EXPECT_EQ(client.StatusCode(), 206u);
    ChunkCollector reader;
    ASSERT_TRUE(client.ReadResponse(nullptr, &reader)) << platform::ToUtf8(client.ErrorText());
    EXPECT_TRUE(reader.bytes == payload) << "round " << round;
    EXPECT_GT(reader.calls, 30);
  }
  const auto requests = service->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].clientPort, requests[1].clientPort) << "the connection is kept between requests";
  EXPECT_EQ(requests[0].headers.at("User-Agent"), "nxdisk");
}

TEST_F(HttpClientTest, PostAndPutSendTheirBodyAndHeadersUnchanged) {
  auto service = Start();
  WinHttpClient client(service->BaseUrl("oauth"), L"", false, trust_);
  const std::string form = "grant_type=authorization_code&code=42";
  ASSERT_TRUE(client.Request(L"token", L"POST", L"Host: oauth.example\r\nContent-type: application/x-www-form-urlencoded\r\n",
                             form.data(), static_cast<std::uint32_t>(form.size()), 0));
  std::string answer;
  EXPECT_TRUE(client.ReadResponse(answer));
  EXPECT_NE(answer.find("Code not activated"), std::string::npos);
  ASSERT_TRUE(client.Request(L"store_log", L"PUT", L"X-Filename: a.zip\r\n", "zip", 3, 0));
  const auto requests = service->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, form);
  EXPECT_EQ(requests[0].headers.at("Host"), "oauth.example");
  EXPECT_EQ(requests[0].headers.at("Content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].headers.count("Expect"), 0u);
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].body, "zip");
  EXPECT_EQ(requests[1].headers.count("Content-Type"), 0u) << "no header is added";
}

TEST_F(HttpClientTest, FailuresAccumulateNewestFirstWithTheirCodes) {
  int closedPort = 0;
  {
    auto probe = Start();
    closedPort = probe->Port("click");
  }  // the server is gone: its port refuses connections
  const std::wstring url = L"https://127.0.0.1:" + std::to_wstring(closedPort) + L"/";
  WinHttpClient client(url, L"", true, trust_);
  EXPECT_FALSE(client.Request(L"a", L"GET", nullptr, nullptr, 0, 2000));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorHttpCannotConnect);
  EXPECT_FALSE(client.Request(L"b", L"POST", L"X: 1", "ab", 2, 2000));
  EXPECT_EQ(client.ErrorText(),
            L"WinHttpSendRequest requestHeaders [X: 1] requestBodyLength [2] failed with error [12029]. Previous error: "
            L"WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with error [12029].");

  WinHttpClient bad(L"ftp://127.0.0.1/", L"", true, trust_);
  EXPECT_FALSE(bad.Request(L"x", L"GET", nullptr, nullptr, 0, 0));
  EXPECT_EQ(bad.ErrorText(), L"CrackUrl remotePath [x] failed.");
}

TEST_F(HttpClientTest, SilenceLongerThanTheTimeoutFailsWhileFlowingBytesNeverDo) {
  auto service = Start();
  service->SetRules(R"([{"path": "/late", "delay_ms": 1500, "status": 200, "body": "late"},
                        {"path": "/slow", "status": 200, "body": ")" + std::string(3000, 'x') +
                    R"(", "chunk": 300, "chunk_delay_ms": 100}])");
  WinHttpClient client(service->BaseUrl("click"), L"", true, trust_);
  EXPECT_FALSE(client.Request(L"late", L"GET", nullptr, nullptr, 0, 400));
  EXPECT_EQ(client.ErrorText(), L"WinHttpReceiveResponse failed with error [12002].");
  EXPECT_EQ(platform::GetLastError(), platform::kErrorHttpTimeout);

  // One second in all, but never more than 100 ms without a byte.
  WinHttpClient patient(service->BaseUrl("click"), L"", true, trust_);
  ASSERT_TRUE(patient.Request(L"slow", L"GET", nullptr, nullptr, 0, 400));
  std::string body;
  EXPECT_TRUE(patient.ReadResponse(body)) << platform::ToUtf8(patient.ErrorText());
  EXPECT_EQ(body.size(), 3000u);
}

TEST_F(HttpClientTest, ABodyCutShortIsAFailedRead) {
  auto service = Start();
  WriteFile(Dist() + "/setup.exe", std::string(200'000, 'p'));
  service->SetRules(R"([{"path": "/setup.exe", "close_after": 50000}])");
  WinHttpClient client(service->BaseUrl("dist"), L"", true, trust_);
  ASSERT_TRUE(client.Request(L"setup.exe", L"GET", nullptr, nullptr, 0, 0));
  std::vector<std::uint8_t> body;
  EXPECT_FALSE(client.ReadResponse(&body, nullptr));
  EXPECT_EQ(body.size(), 50'000u) << "what arrived stays delivered";
  EXPECT_EQ(client.ErrorText(), L"WinHttpQueryDataAvailable failed with error [12030].");
}

TEST_F(HttpClientTest, AServerThatLiesAboutTheLengthNeverPassesForComplete) {
  auto service = Start();
  WriteFile(Dist() + "/setup.exe", std::string(1000, 'q'));
  service->SetRules(R"([{"path": "/setup.exe", "content_length": 5000, "times": 1},
                        {"path": "/setup.exe", "content_length": 10, "times": 1}])");
  WinHttpClient longer(service->BaseUrl("dist"), L"", true, trust_);
  ASSERT_TRUE(longer.Request(L"setup.exe", L"GET", nullptr, nullptr, 0, 2000));
  std::string body;
  EXPECT_FALSE(longer.ReadResponse(body)) << "announced 5000, sent 1000, then closed";
  EXPECT_EQ(body.size(), 1000u);

  // Bytes beyond the announced length are not part of the body.
  WinHttpClient shorter(service->BaseUrl("dist"), L"", true, trust_);
  ASSERT_TRUE(shorter.Request(L"setup.exe", L"GET", nullptr, nullptr, 0, 2000));
  EXPECT_TRUE(shorter.ReadResponse(body));
  EXPECT_EQ(body, std::string(10, 'q'));
}

TEST_F(HttpClientTest, CloseRequestFromAnotherThreadEndsATransferAtOnce) {
  auto service = Start();
  service->SetRules(R"([{"status": 200, "body": ")" + std::string(100'000, 'y') +
                    R"(", "chunk": 1000, "chunk_delay_ms": 50}])");
  WinHttpClient client(service->BaseUrl("click"), L"", true, trust_);
  ASSERT_TRUE(client.Request(L"big", L"GET", nullptr, nullptr, 0, 0));
  std::thread canceller([&client] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.CloseRequest();
  });
  const auto started = std::chrono::steady_clock::now();
  std::string body;
  EXPECT_FALSE(client.ReadResponse(body));
  const auto took = std::chrono::steady_clock::now() - started;
  canceller.join();
  EXPECT_LT(took, std::chrono::seconds(1)) << "the transfer must not run on after the close";
  EXPECT_LT(body.size(), 100'000u);
  EXPECT_EQ(client.ErrorText(), L"WinHttpQueryDataAvailable failed with error [12017].");
  EXPECT_FALSE(client.Request(L"again", L"GET", nullptr, nullptr, 0, 0)) << "a closed client stays closed";
  EXPECT_EQ(platform::GetLastError(), platform::kErrorHttpOperationCancelled);
}

// Every way a server could keep a transfer going without end, with limits
// short enough for a test; each ends as a failed transfer.
TEST_F(HttpClientTest, NoServerKeepsATransferGoingForEver) {
  auto service = Start();
  service->SetRules(R"([{"path": "/endless", "status": 200, "endless": true},
                        {"path": "/headers", "status": 200, "body": "x", "header_lines": 40, "header_delay_ms": 100},
                        {"path": "/trickle", "status": 200, "body": ")" + std::string(2000, 't') +
                    R"(", "chunk": 10, "chunk_delay_ms": 100}])");
  struct Case {
    const wchar_t* path;
    bool toMemory;
    bool requestFails;
    std::wstring error;
  };
  const Case cases[] = {
      // An endless body stops at the limit, whether streamed or kept.
      {L"endless", false, false,
       L"WinHttpQueryDataAvailable failed with error [12030]. Previous error: The body is larger than 100000 bytes."},
      {L"endless", true, false,
       L"WinHttpQueryDataAvailable failed with error [12030]. Previous error: The body is larger than 50000 bytes."},
      // A header line every 100 ms never lets the inactivity time-out fire;
      // the deadline for the whole header block does.
      {L"headers", true, true, L"WinHttpReceiveResponse failed with error [12002]."},
      // Ten bytes every 100 ms: 100 bytes a second, below the minimum rate.
      {L"trickle", true, false, L"WinHttpQueryDataAvailable failed with error [12002]."},
  };
  for (const Case& c : cases) {
    WinHttpClient client(service->BaseUrl("click"), L"", true, trust_);
    net::TransferLimits limits;
    limits.headerDeadline = std::chrono::milliseconds(1500);
    limits.maximumBody = 100'000;
    limits.maximumMemoryBody = 50'000;
    limits.minimumRate = 1000;
    limits.rateWindow = std::chrono::milliseconds(700);
    client.SetLimits(limits);
    const auto started = std::chrono::steady_clock::now();
    const bool answered = client.Request(c.path, L"GET", nullptr, nullptr, 0, 1000);
    EXPECT_EQ(answered, !c.requestFails) << platform::ToUtf8(c.path);
    if (answered) {
      ChunkCollector collector;
      std::vector<std::uint8_t> memory;
      EXPECT_FALSE(c.toMemory ? client.ReadResponse(&memory, nullptr) : client.ReadResponse(nullptr, &collector))
          << platform::ToUtf8(c.path);
      EXPECT_LE(c.toMemory ? memory.size() : collector.bytes.size(), c.toMemory ? 50'000u : 100'000u);
    }
    EXPECT_EQ(client.ErrorText(), c.error) << platform::ToUtf8(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << platform::ToUtf8(c.path);
  }
}

// A request's body is bounded by what the server takes of it, not by how
// fast our side hands it to the socket; the answer's deadline and the
// patience for it start when the server has the whole body.
TEST_F(HttpClientTest, AnUploadIsBoundedByWhatTheServerTakesAndTheAnswerFromTheBodysEnd) {
  auto service = Start();
  service->SetRules(R"([{"path": "/slow-reader", "status": 200, "body": "stored", "read_chunk": 16384, "read_delay_ms": 150},
                        {"path": "/late-answer", "status": 200, "body": "stored", "delay_ms": 2200},
                        {"path": "/trickled-answer", "status": 200, "body": "x", "header_lines": 40, "header_delay_ms": 100},
                        {"path": "/never-reads", "status": 200, "body": "x", "read_chunk": 1, "read_delay_ms": 1000}])");
  std::string body(250'000, 'a');
  std::mt19937 random(7);
  for (char& c : body) c = static_cast<char>('a' + random() % 26);
  struct Case {
    const wchar_t* path;
    std::wstring error;  // empty: answered with 200
    std::chrono::seconds within;
  };
  const Case cases[] = {
      // About 100 KB/s: seconds for the body, beyond the deadline counted
      // from the start, and long silences of our socket once it took all.
      {L"slow-reader", L"", std::chrono::seconds(15)},
      // The server thinks 2.2 s about what it got: longer than the time-out,
      // within the wait for the answer.
      {L"late-answer", L"", std::chrono::seconds(5)},
      // Header lines every 100 ms: the deadline from the body's end ends it.
      {L"trickled-answer", L"WinHttpReceiveResponse failed with error [12002].", std::chrono::seconds(5)},
      // A byte a second: below the minimum rate.
      {L"never-reads", L"WinHttpReceiveResponse failed with error [12002].", std::chrono::seconds(8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.path));
    WinHttpClient client(service->BaseUrl("click"), L"", true, trust_);
    net::TransferLimits limits;
    limits.headerDeadline = std::chrono::milliseconds(3000);
    limits.answerWait = std::chrono::milliseconds(2500);
    limits.minimumRate = 4096;
    limits.rateWindow = std::chrono::milliseconds(1500);
    client.SetLimits(limits);
    const auto started = std::chrono::steady_clock::now();
    // The server's receive window opens a segment (64 KiB here) at a time:
    // a second may pass between its acknowledgements.
    const bool answered = client.Request(c.path, L"PUT", L"X-Filename: r.zip", body.data(),
                                         static_cast<std::uint32_t>(body.size()), 2000);
    EXPECT_EQ(answered, c.error.empty());
    EXPECT_EQ(client.ErrorText(), c.error);
    EXPECT_EQ(client.StatusCode(), answered ? 200u : 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.within);
  }
  const auto requests = service->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().body.size(), body.size()) << "the slow reader got the whole body";
}

// A server that reads a TLS record (16 KiB) at a time acknowledges the body
// in steps further apart than the time-out, yet above the rate floor: it
// is measured over the floor's window, not taken for a silent one.
TEST_F(HttpClientTest, ASlowReaderAboveTheRateFloorIsNotTakenForASilentOne) {
  auto service = Start();
  service->SetRules(R"([{"path": "/record-at-a-time", "status": 200, "body": "stored", "read_chunk": 16384,
                          "read_delay_ms": 1000}])");
  // More than the socket buffers on both sides take at once.
  const std::string body(300'000, 'r');
  WinHttpClient client(service->BaseUrl("click"), L"", true, trust_);
  net::TransferLimits limits;
  limits.minimumRate = 4096;
  limits.rateWindow = std::chrono::milliseconds(9000);
  // The server answers once it has read all: the answer's own patience is
  // not what this is about.
  limits.answerWait = limits.headerDeadline = std::chrono::seconds(60);
  client.SetLimits(limits);
  EXPECT_TRUE(client.Request(L"record-at-a-time", L"PUT", L"X-Filename: r.zip", body.data(),
                             static_cast<std::uint32_t>(body.size()), 1500))
      << platform::ToUtf8(client.ErrorText());
  EXPECT_EQ(client.StatusCode(), 200u);
}

// A program we start holds nothing of ours: no connection, no log, no lock.
TEST_F(HttpClientTest, StartedProgramsInheritOnlyTheStandardDescriptors) {
  auto service = Start();
  service->SetRules(R"([{"status": 200, "body": ")" + std::string(100'000, 'z') + R"(", "chunk": 100, "chunk_delay_ms": 50}])");
  WinHttpClient client(service->BaseUrl("click"), L"", true, trust_);
  ASSERT_TRUE(client.Request(L"open", L"GET", nullptr, nullptr, 0, 0));  // the connection stays open
  const std::string lister = env_.Path("list-fds");
  WriteFile(lister,
            "#!/usr/bin/env python3\nimport os, sys\nopen_fds = []\nfor fd in range(0, 1024):\n"
            "    try:\n        os.fstat(fd)\n        open_fds.append(str(fd))\n    except OSError:\n        pass\n"
            "open(sys.argv[1], 'w').write(' '.join(open_fds))\n");
  ::chmod(lister.c_str(), 0755);
  const std::wstring listerPath = platform::FromUtf8(lister);
  // The plain route, the process start without a launcher and the
  // desktop-user route (for our own process) each start the lister.
  launch::MakeLauncher(0)->Start(listerPath, platform::FromUtf8(env_.Path("plain")), launch::kLaunchWait);
  ASSERT_TRUE(launch::StartProcess(listerPath, platform::FromUtf8(env_.Path("loose"))));
  launch::MakeLauncher(static_cast<std::uint32_t>(::getpid()))
      ->StartAsUser(listerPath, platform::FromUtf8(env_.Path("user")), launch::kLaunchWait);
  for (const char* name : {"plain", "loose", "user"}) {
    for (int i = 0; i < 100 && ReadFile(env_.Path(name)).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReadFile(env_.Path(name)), "0 1 2") << name;
  }
}

}  // namespace
