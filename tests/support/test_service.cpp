/*
 * Starts the Python nxservice script as a child in its own sandbox folder, waits until it writes
 * ready.json, and reads a port per role from it. The folder also holds rules.json, which SetRules
 * rewrites while the service runs, and requests.log, one JSON object per line, which Requests
 * parses. MakeTestServices stands apart: it rewrites values of the built-in service configuration
 * so they point at the test PKI files.
 */
#include "support/test_service.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/text.h"
#include "support/temp_env.h"
#include "app/service_config.h"

extern char** environ;

namespace testing_support {

std::string TestPki(const std::string& name) { return std::string(NEBRIX_TEST_PKI) + "/" + name; }

TestService::TestService(const TempEnv& env, const Options& options) : plain_(options.plain) {
  // Numbers the services of this process, so each gets its own folder (service1, service2, ...)
  // even within one sandbox.
  static int counter = 0;
  folder_ = env.Path("service" + std::to_string(++counter));
  // An empty rule list, so there are no faults until SetRules is called.
  WriteFile(folder_ + "/rules.json", "[]");
  std::vector<std::string> args = {"python3", NXSERVICE_SCRIPT, "--log", folder_ + "/requests.log",
                                   "--rules", folder_ + "/rules.json", "--ready", folder_ + "/ready.json"};
  if (options.plain) {
    args.push_back("--plain");
  } else {
    args.insert(args.end(), {"--cert", TestPki(options.certificate + "-chain.pem"), "--key",
                             TestPki(options.certificate + ".key")});
  }
  // Each role adds its own pair: roles {"click:0"} adds "--role click:0".
  for (const std::string& role : options.roles) args.insert(args.end(), {"--role", role});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawnp looks up python3 on the PATH of the current environment.
  if (::posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start nxservice");
  }
  // Polls every 20 ms for up to 15 seconds for ready.json, then throws.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!FileExists(folder_ + "/ready.json")) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nxservice did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  boost::property_tree::ptree ready;
  std::istringstream text(ReadFile(folder_ + "/ready.json"));
  boost::property_tree::read_json(text, ready);
  // Each top-level key is a role and its value the port; a value that is not an integer makes
  // get_value throw.
  for (const auto& [role, port] : ready) ports_[role] = port.get_value<int>();
}

TestService::~TestService() {
  // SIGTERM, then a blocking wait until the process has exited.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// at throws std::out_of_range for a role the service did not report.
int TestService::Port(const std::string& role) const { return ports_.at(role); }

std::wstring TestService::BaseUrl(const std::string& role) const {
  return platform::FromUtf8((plain_ ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(Port(role)) + "/");
}

// Reads the whole log each time, so the list holds every request since the service started. role,
// method, path, body and headers must be in every line, since get throws otherwise; client_port
// defaults to 0.
std::vector<LoggedRequest> TestService::Requests() const {
  std::vector<LoggedRequest> requests;
  std::istringstream lines(ReadFile(folder_ + "/requests.log"));
  for (std::string line; std::getline(lines, line);) {
    boost::property_tree::ptree entry;
    std::istringstream text(line);
    boost::property_tree::read_json(text, entry);
    LoggedRequest r;
    r.role = entry.get<std::string>("role");
    r.method = entry.get<std::string>("method");
    r.path = entry.get<std::string>("path");
    r.body = entry.get<std::string>("body");
    r.clientPort = entry.get<int>("client_port", 0);
    for (const auto& [name, value] : entry.get_child("headers")) r.headers[name] = value.data();
    requests.push_back(std::move(r));
  }
  return requests;
}

void TestService::SetRules(const std::string& json) const { WriteFile(folder_ + "/rules.json", json); }

app::Services MakeTestServices(const std::string& path, const std::string& extra) {
  std::string config(app::BuiltInServiceConfigText());
  // Replaces everything from "key =" up to the line feed with "key = value". Example:
  // set("server_roots", p) turns that line into "server_roots = " followed by p.
  auto set = [&config](const std::string& key, const std::string& value) {
    const auto at = config.find(key + " =");
    const auto end = config.find('\n', at);
    config.replace(at, end - at, key + " = " + value);
  };
  set("server_roots", TestPki("root.pem"));
  set("pinned_issuers", TestPki("issuing.pem"));
  set("signing_anchors", TestPki("signing-root.pem"));
  set("distrusted", TestPki("distrusted.pem"));
  // Each extra line is split at its first '=', and the text before it is used as written. So "a=b"
  // looks for "a =", and lines without '=' are ignored.
  std::istringstream replacements(extra);
  for (std::string line; std::getline(replacements, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) set(line.substr(0, eq), line.substr(eq + 1));
  }
  // The same text is written for the real program and parsed for the test process, so both use one
  // configuration.
  WriteFile(path, config);
  return app::MakeServices(app::ParseServiceConfig(config, path, "/"));
}

}  // namespace testing_support
