// The service configuration: server addresses, OAuth client, per-language
// web hosts and trust files. Compiled in, replaceable by the INI file that
// NEBRIX_SERVICE_CONFIG names.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "strings/localized_strings.h"

namespace app {

struct ServiceConfig {
  std::wstring distTest;        // https base URL ending in "/"
  std::wstring distProduction;  // https base URL ending in "/"
  std::wstring clickHost;       // host[:port]
  std::wstring oauthHost;       // host[:port]
  std::wstring logCollection;   // https base URL ending in "/"
  std::wstring oauthClientId;
  std::wstring oauthClientSecret;
  std::map<std::wstring, strings::WebHosts> web;  // by language code: en, ru, tr, uk
  // Absolute paths of PEM files; empty when not configured.
  std::string serverRoots;
  std::string pinnedIssuers;
  std::string signingAnchors;
  std::string distrusted;
};

// What is wrong with a configuration, as one line naming the file and the
// key (or line) at fault.
class ServiceConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses INI text. `origin` names the source in error messages; relative
// trust paths are resolved against `baseFolder`. Throws ServiceConfigError.
ServiceConfig ParseServiceConfig(std::string_view text, const std::string& origin, const std::string& baseFolder);

// The configuration of this process: the file named by NEBRIX_SERVICE_CONFIG
// when that variable is set and not empty, else the compiled-in one.
// Throws ServiceConfigError.
ServiceConfig LoadServiceConfig();

// The compiled-in INI text.
std::string_view BuiltInServiceConfigText();

}  // namespace app
