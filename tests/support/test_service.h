// Runs tools/nxservice for a test: real HTTPS servers on 127.0.0.1 with a
// certificate of the test PKI, fault rules, and the log of what they saw.
#pragma once

#include <sys/types.h>

#include <map>

#include "app/services.h"
#include <string>
#include <vector>

namespace testing_support {

class TempEnv;

struct LoggedRequest {
  std::string role;
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
  int clientPort = 0;
};

class TestService {
 public:
  struct Options {
    std::string certificate = "server-nebrix";  // name in the test PKI; the chain is served
    bool plain = false;                         // plain HTTP instead of HTTPS
    std::vector<std::string> roles = {"click:0"};
  };

  TestService(const TempEnv& env, const Options& options);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  int Port(const std::string& role) const;
  // "https://127.0.0.1:<port>/" (or http://).
  std::wstring BaseUrl(const std::string& role) const;
  std::vector<LoggedRequest> Requests() const;
  // Replaces the fault rules (a JSON list; see nxservice.py).
  void SetRules(const std::string& json) const;

 private:
  std::string folder_;
  bool plain_ = false;
  pid_t pid_ = -1;
  std::map<std::string, int> ports_;
};

// A service configuration that trusts the test PKI's server root and pins
// its issuing CA ("key=value" lines of `extraReplacements` replace more
// values): written to `path` for the real program, and returned as the
// services the test process hands to the code under test.
app::Services MakeTestServices(const std::string& path, const std::string& extraReplacements = "");

std::string TestPki(const std::string& name);

}  // namespace testing_support
