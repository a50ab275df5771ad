// The authorization-code exchange against a scripted OAuth server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "auth/oauth_exchange.h"
#include "net/text_encoding.h"
#include "platform/command_line.h"
#include "platform/env.h"
#include "platform/text.h"
#include "support/run_program.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "trust/token_protection.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempEnv;
using testing_support::TestService;
using testing_support::WriteFile;

// A rule for a 400 invalid_grant answer, left without its closing brace. Users finish the object
// by appending "}" or ", \"times\": 2}".
constexpr char kNotActivated[] =
    R"({"role": "oauth", "path": "/token", "status": 400, "body": "{\"error\":\"invalid_grant\",\"error_description\":\"Code not activated\"}")";

// Records the pages the exchange opens instead of starting a browser, and
// skips the pauses unless asked for them.
class BrowserRecorder : public platform::Env {
 public:
  // With realPause false, SleepFor does nothing, so retry pauses cost no time.
  explicit BrowserRecorder(bool realPause) : realPause_(realPause) {}
  void SleepFor(std::chrono::milliseconds duration) override {
    if (realPause_) platform::Env::SleepFor(duration);
  }
  // Instead of starting a process, keeps the second word of the command line (the page address)
  // and returns pid 0.
  platform::ProcessId SpawnCommandLine(const std::wstring& commandLine, const std::vector<std::string>*) override {
    const auto args = platform::SplitCommandLine(commandLine);
    pages.push_back(args.size() > 1 ? args[1] : L"");
    return 0;
  }
  std::vector<std::wstring> pages;

 private:
  bool realPause_;
};

class OAuthTest : public ::testing::Test {
 protected:
  OAuthTest() : service_(env_, {"server-nebrix", false, {"oauth:0"}}) {
    server_ = testing_support::MakeTestServices(env_.Path("svc.ini"),
                                                "oauth_host=127.0.0.1:" + std::to_string(service_.Port("oauth")) +
                                                    "\nclick_host=127.0.0.1:9")
                  .OAuthServer();
    WriteFile(env_.Path("home/.config/Nebrix/ui"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  }
  // Always exchanges code-42 and collects the pages opened across calls in pages_.
  std::wstring Exchange(std::int32_t& state, bool realPause = false) {
    BrowserRecorder recorder(realPause);
    std::wstring token = auth::ExchangeAuthorizationCode("code-42", state, server_, recorder);
    pages_.insert(pages_.end(), recorder.pages.begin(), recorder.pages.end());
    return token;
  }
  TempEnv env_;
  TestService service_;
  auth::OAuthServer server_;
  std::vector<std::wstring> pages_;
};

TEST_F(OAuthTest, ServerAnswersAndTheResultingState) {
  struct Case {
    std::string rules;
    std::int32_t state;
    bool token;
    std::size_t requests;
  };
  // Every case starts with state -7, so a case expecting -7 shows the exchange left state alone. A
  // token answer gives 5 after one request. Two not-activated answers followed by a token give 5
  // after three requests. An error field, another 400 error and a 500 each give 3.
  const Case cases[] = {
      {R"([{"path": "/token", "status": 200, "body": "{\"access_token\":\"y0_secret\",\"token_type\":\"bearer\"}"}])", 5, true, 1},
      {std::string("[") + kNotActivated + R"(, "times": 2}, {"path": "/token", "status": 200, "body": "{\"access_token\":\"y0_secret\"}"}])", 5, true, 3},
      {R"([{"path": "/token", "status": 200, "body": "{\"error\":\"x\",\"error_description\":\"y\"}"}])", 3, false, 1},
      {R"([{"path": "/token", "status": 400, "body": "{\"error\":\"invalid_grant\",\"error_description\":\"Code expired\"}"}])", 3, false, 1},
      {R"([{"path": "/token", "status": 500, "body": "{}"}])", 3, false, 1},
      {R"([{"path": "/token", "status": 200, "body": "this is not JSON"}])", -7, false, 1},  // state untouched
      // A hundred thousand levels deep overflowed the reader's stack: now
      // longer than an answer can be, it is not even read (the read fails).
      {R"([{"path": "/token", "status": 200, "body": "{\"access_token\":)" + std::string(100'000, '[') + R"("}])",
       1, false, 1},
      // Within the size, nested deeper than an answer: refused before the
      // recursive reader runs (as an answer that is not JSON).
      {R"([{"path": "/token", "status": 200, "body": "{\"access_token\":)" + std::string(60'000, '[') + R"("}])",
       -7, false, 1},
      // An endless answer is read only up to what an answer can be.
      {R"([{"path": "/token", "status": 200, "endless": true}])", 1, false, 1},
  };
  for (const Case& c : cases) {
    service_.SetRules(c.rules);
    const std::size_t before = service_.Requests().size();
    std::int32_t state = -7;
    const std::wstring token = Exchange(state);
    // The first 120 characters of the rules name the failing case.
    const std::string name = c.rules.substr(0, 120);
    EXPECT_EQ(state, c.state) << name;
    // Counts only this case's requests, because the service keeps every request it has seen.
    EXPECT_EQ(service_.Requests().size() - before, c.requests) << name;
    if (c.token) {
      std::wstring error;
      // The returned token is protected text; unprotecting it gives back the rule's access_token.
      EXPECT_EQ(trust::UnprotectToken(platform::ToUtf8(token), error), "y0_secret") << "the token comes back protected";
    } else {
      EXPECT_EQ(token, L"") << name;
    }
  }
}

// When the server answers not-activated forever, the exchange gives up after 15 requests with
// state 2. realPause makes the pauses real, so this takes at least 15 s.
TEST_F(OAuthTest, FifteenTimesNotActivatedAboutASecondApart) {
  service_.SetRules(std::string("[") + kNotActivated + "}]");
  std::int32_t state = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(state, /*realPause=*/true), L"");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(state, 2);
  EXPECT_EQ(service_.Requests().size(), 15u);
  EXPECT_GE(took, std::chrono::seconds(15)) << "a second before every attempt";
}

TEST_F(OAuthTest, AServerThatCannotBeReachedGivesStateOne) {
  server_ = testing_support::MakeTestServices(env_.Path("svc2.ini"), "oauth_host=127.0.0.1:9").OAuthServer();
  std::int32_t state = 0;
  EXPECT_EQ(Exchange(state), L"");
  EXPECT_EQ(state, 1);
}

TEST_F(OAuthTest, TheRequestItsBodyAndHeaders) {
  // A 500 ends the exchange after one request, leaving that request to inspect.
  service_.SetRules(R"([{"path": "/token", "status": 500, "body": "{}"}])");
  std::int32_t state = 0;
  Exchange(state);
  ASSERT_EQ(service_.Requests().size(), 1u);
  const auto request = service_.Requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/token");
  const std::string host = "127.0.0.1:" + std::to_string(service_.Port("oauth"));
  // The Host header carries the port as well as the address.
  EXPECT_EQ(request.headers.at("Host"), host);
  EXPECT_EQ(request.headers.at("Content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.headers.at("Content-Length"), std::to_string(request.body.size()));
  // device_name is this computer's name, URL-encoded the same way the body is built.
  const std::string name = platform::ToUtf8(net::UrlEncode(platform::FromUtf8(sys::GetComputerNameUtf8())));
  // The fields come in this fixed order, ending with on_limit=error.
  EXPECT_EQ(request.body, "grant_type=authorization_code&code=code-42&client_id=4f1c8a2e7d3b49e6a0c5b8d2e7f1a3c9"
                          "&client_secret=b738446d745c6b4934bd3137b9f88f0e&device_id=0123456789ABCDEF0123456789ABCDEF"
                          "&device_name=" + name + "&on_limit=error");
  // The activation page is opened once, with the code as its query.
  ASSERT_EQ(pages_.size(), 1u);
  EXPECT_EQ(pages_[0], L"https://account.nebrix.example/auth/token?code=code-42");
}

// A key from the tag may hold anything: it goes into the form body and the
// activation page encoded, so it can add neither a field nor an argument.
TEST_F(OAuthTest, AHostileCodeStaysOneValue) {
  // The code holds &, =, a blank and a quote. Encoded as %26, %3D, %20 and %22, they stay inside
  // the single code field.
  service_.SetRules(R"([{"path": "/token", "status": 500, "body": "{}"}])");
  std::int32_t state = 0;
  BrowserRecorder recorder(false);
  auth::ExchangeAuthorizationCode("k&client_id=evil \"x", state, server_, recorder);
  ASSERT_EQ(service_.Requests().size(), 1u);
  const std::string body = service_.Requests()[0].body;
  // The prefix is 59 characters: 35 for grant_type=authorization_code&code= and 24 for
  // k%26client_id%3Devil%20%.
  EXPECT_EQ(body.substr(0, 59), "grant_type=authorization_code&code=k%26client_id%3Devil%20%");
  EXPECT_EQ(body.find("&client_id=evil"), std::string::npos) << body;
  ASSERT_EQ(recorder.pages.size(), 1u);
  // The page address gets the same encoding, so the browser receives a single argument.
  EXPECT_EQ(recorder.pages[0], L"https://account.nebrix.example/auth/token?code=k%26client_id%3Devil%20%22x");
}

TEST_F(OAuthTest, TheActivationPageOpensInTheParentBrowser) {
  // The blank in Program Files checks that the browser path is quoted when the browser is run.
  const std::string browser = env_.Path("Program Files/browser");
  WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + env_.Path("browser-args") + "\n");
  ::chmod(browser.c_str(), 0755);
  // OpenActivationPage reads ParentBrowserPath and runs that program with the page address as its
  // only argument.
  sys::SetProductString(L"ParentBrowserPath", platform::FromUtf8(browser));
  auth::OpenActivationPage(L"https://account.nebrix.example/auth/token?code=k");
  // The browser writes its file after the shell has created it empty.
  for (int i = 0; i < 100 && ReadFile(env_.Path("browser-args")).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A single line means the address arrived as one argument.
  EXPECT_EQ(ReadFile(env_.Path("browser-args")), "https://account.nebrix.example/auth/token?code=k\n");
}

// The whole hand-off: a tagged program, an OAuth server that needs two more
// tries, and a client that receives a token it can unprotect.
TEST_F(OAuthTest, ClientStartRunExchangesTheTagsKey) {
  // The tagged setup runs as a separate process, so it gets the locale and service config through
  // the environment.
  env_.Set("LC_ALL", "C.UTF-8");
  env_.Set("NEBRIX_SERVICE_CONFIG", env_.Path("svc.ini"));
  // Two not-activated answers followed by a token make three requests in all.
  service_.SetRules(std::string("[") + kNotActivated +
                    R"(, "times": 2}, {"path": "/token", "status": 200, "body": "{\"access_token\":\"y0_secret\"}"}])");
  const std::string client = env_.Path("client/nebrix-disk");
  // The client script unprotects the token passed after -settoken into client-token, and appends
  // every argument list it gets to client-args.
  WriteFile(client, "#!/bin/sh\nif [ \"$1\" = -settoken ]; then " + std::string(NXTOKEN_BINARY) +
                        " unprotect \"$2\" > " + env_.Path("client-token") + "; fi\nprintf '%s\\n' \"$@\" >> " +
                        env_.Path("client-args") + "\n");
  ::chmod(client.c_str(), 0755);
  // SyncManPath under the product key is set to the client script.
  sys::SetStringValue(sys::GetProductKeyPath(), L"SyncManPath", platform::FromUtf8(client), sys::HKCU);
  sys::SetProductString(L"ParentBrowserPath", platform::FromUtf8(env_.Path("no-such-browser")));
  env_.Set("PATH", env_.Path("no-bin") + ":/usr/bin:/bin");  // xdg-open, if present, finds no display anyway
  const std::string tagged = env_.Path("NebrixDiskSetup");
  // nxtag writes a copy of the setup binary with a tag whose key, code-42, becomes the
  // authorization code.
  ASSERT_EQ(RunProgram(NXTAG_BINARY, {NEBRIX_SETUP_BINARY, tagged,
                                      R"({"key":"code-42","nxuid":"dl","date":"2026-12-12","src":"web"})"})
                .exitCode,
            0);
  // With -startdisk the setup exchanges the tag's key and hands the resulting token to the client.
  const auto run = RunProgram(tagged, {"-startdisk", "-nosendtelemetry"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(service_.Requests().size(), 3u);
  EXPECT_EQ(ReadFile(env_.Path("client-token")), "y0_secret\n") << "the client unprotects what it was given";
  const std::string args = ReadFile(env_.Path("client-args"));
  // The client's first call is -settoken, and a later argument list holds -exit.
  EXPECT_EQ(args.substr(0, 10), "-settoken\n");
  EXPECT_NE(args.find("\n-exit\n"), std::string::npos) << args;
  std::uint32_t state = 0;
  EXPECT_TRUE(sys::GetDwordValue(sys::GetProductKeyPath(), L"ALState", state, sys::HKCU));
  // 5 is the state a successful exchange leaves, as in the table above.
  EXPECT_EQ(state, 5u);
}

}  // namespace
