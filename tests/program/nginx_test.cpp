// One installer download from nginx, a real web server serving the
// distribution folder, resumed with a Range request after the connection
// was lost mid-body.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/text.h"
#include "setup/setup_manager.h"
#include "support/restart_recorder.h"
#include "support/run_program.h"
#include "support/recording_check.h"
#include "support/temp_env.h"
#include "support/test_service.h"
#include "trust/signature_verification.h"

// Passed to posix_spawn so nginx inherits the test's environment.
extern char** environ;

namespace {

using testing_support::ReadFile;
using testing_support::TempEnv;
using testing_support::TestPki;
using testing_support::WriteFile;

// Binding port 0 on loopback lets the kernel pick a free port, which getsockname then reports. The
// socket is closed so nginx can listen on that number.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Returns true when a TCP connection to the loopback port succeeds, which tells the caller nginx
// is listening.
bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

class Nginx {
 public:
  // The config keeps every file nginx writes (pid, logs, temp folders) under folder_. It listens
  // with TLS on the chosen port using the test PKI chain and serves root. daemon off keeps the
  // master in the foreground, so pid_ is the process to signal and wait for. limit_rate 256k makes
  // the 2 MiB package take about 8 s, long enough to pause and cut the connection mid-body. The
  // user line is added only when running as root.
  Nginx(const TempEnv& env, const std::string& root) : folder_(env.Path("nginx")), port_(FreePort()) {
    std::filesystem::create_directories(folder_ + "/tmp");
    WriteFile(folder_ + "/nginx.conf",
              std::string(::geteuid() == 0 ? "user root;\n" : "") + "daemon off;\nworker_processes 1;\npid " + folder_ +
                  "/nginx.pid;\nerror_log " + folder_ + "/error.log;\nevents {}\nhttp {\n  access_log " + folder_ +
                  "/access.log;\n  client_body_temp_path " + folder_ + "/tmp;\n  proxy_temp_path " + folder_ +
                  "/tmp;\n  fastcgi_temp_path " + folder_ + "/tmp;\n  uwsgi_temp_path " + folder_ +
                  "/tmp;\n  scgi_temp_path " + folder_ + "/tmp;\n  server {\n    listen 127.0.0.1:" +
                  std::to_string(port_) + " ssl;\n    ssl_certificate " + TestPki("server-nebrix-chain.pem") +
                  ";\n    ssl_certificate_key " + TestPki("server-nebrix.key") + ";\n    root " + root +
                  ";\n    limit_rate 256k;\n    dav_methods PUT;\n  }\n}\n");
    Start();
  }
  ~Nginx() { Stop(); }
  void Start() {
    char* argv[] = {const_cast<char*>("nginx"), const_cast<char*>("-c"), conf_.data(), nullptr};
    conf_ = folder_ + "/nginx.conf";
    // conf_ is assigned after argv is built, and the assignment may give it a new buffer, so
    // argv[2] is pointed at that buffer again.
    argv[2] = conf_.data();
    ::posix_spawn(&pid_, "/usr/sbin/nginx", nullptr, nullptr, argv, environ);
    // Waits up to 100 times 20 ms (about 2 s) for the port to accept. Start reports no failure
    // itself, so callers check Accepts.
    for (int i = 0; i < 100 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void Stop() {
    // Returns at once when nothing runs, so the destructor does nothing after an explicit Stop.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // fast shutdown: open connections are cut
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }
  // The test searches this log for the status of the resumed request.
  std::string AccessLog() const { return ReadFile(folder_ + "/access.log"); }

 private:
  std::string folder_;
  std::string conf_;
  int port_;
  pid_t pid_ = -1;
};

// Pauses the download at the first progress report above zero, once only. exchange returns the old
// flag, so only the first report sees false. manager must be set before the manager starts.
class PauseOnFirstProgress : public setup::ISetupEvents {
 public:
  void OnStateChanged(SetupState) override {}
  void OnProgress(std::int32_t position) override {
    if (position > 0 && !paused.exchange(true)) manager->Pause();
  }
  void OnError(SetupError) override {}
  void OnPartnerProducts(setup::PartnerProductMode) override {}
  setup::SetupManager* manager = nullptr;
  // Atomic because the test's loop polls it while the manager reports progress.
  std::atomic<bool> paused{false};
};

TEST(NginxDownload, ResumesWithARangeAfterTheServerWentAway) {
  TempEnv env;
  const app::Services services = testing_support::MakeTestServices(env.Path("svc.ini"));
  const std::string dist = env.Path("www/share/dist");
  // 2 MiB of padding after the script makes the body long enough, at 256k per second, to be
  // interrupted.
  std::string padding(2 * 1024 * 1024, '#');
  WriteFile(env.Path("installer.sh"), "#!/bin/sh\nexit 0\n" + padding);
  const std::string package = dist + "/NebrixDisk30Setup_x64.exe";
  std::filesystem::create_directories(dist);
  // nxsign signs the script with the test signer key and writes the package into the served
  // folder.
  ASSERT_EQ(testing_support::RunProgram(NXSIGN_BINARY, {"sign", "--cert", TestPki("signer.pem"), "--key",
                                                        TestPki("signer.key"), env.Path("installer.sh"), package})
                .exitCode,
            0);
  ::chmod(env.root().c_str(), 0755);
  // Root at 0755 lets nginx's workers reach the served folder inside the temporary environment.
  Nginx nginx(env, env.Path("www"));
  ASSERT_TRUE(Accepts(nginx.port())) << ReadFile(env.Path("nginx/error.log"));

  setup::SetupOptions environment = services.SetupOptions();
  // Only productionServer points at nginx.
  environment.testServer = L"https://127.0.0.1:9/";
  environment.productionServer = platform::FromUtf8("https://127.0.0.1:" + std::to_string(nginx.port()) + "/");
  auto checks = std::make_shared<testing_support::CheckRecord>();
  // Wraps the normal package check so each verdict and the checked file's bytes are stored in
  // checks.
  environment.packageCheck = testing_support::RecordingChecks(environment.packageCheck, checks);
  auto restarts = std::make_shared<std::vector<std::wstring>>();
  // Launchers made here are RestartRecorder objects, which note each restart in restarts.
  environment.makeLauncher = [restarts](std::uint32_t) {
    return std::make_shared<testing_support::RestartRecorder>(restarts);
  };
  environment.installerFolder = platform::FromUtf8(env.Path("programdata"));
  environment.language = L"en";
  PauseOnFirstProgress sink;
  setup::SetupParams params;
  params.useLocalInstaller = false;
  setup::SetupManager manager(&sink, params, true, environment);
  // Set before Start, because the first OnProgress may arrive as soon as the download begins.
  sink.manager = &manager;
  ASSERT_TRUE(manager.Start());
  while (!sink.paused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // nginx comes back on the same port and config, so Resume continues from the bytes already
  // fetched; the 206 check below confirms this.
  nginx.Stop();   // the connection goes away mid-body
  nginx.Start();
  manager.Resume();
  EXPECT_EQ(manager.Wait(std::chrono::seconds(60)), std::optional<std::uint32_t>(0u)) << "the package ran";
  // Exactly one package check ran, and it passed.
  EXPECT_EQ(checks->verdicts, std::vector<bool>{true});
  EXPECT_TRUE(checks->file == ReadFile(package)) << "byte-identical after the resume";
  const std::string log = nginx.AccessLog();
  // 206 is Partial Content, the answer to a Range request.
  EXPECT_NE(log.find("\" 206 "), std::string::npos) << "the second attempt was a range request:\n" << log;
}

}  // namespace
