// The service configuration: server addresses, OAuth client, per-language
// web hosts and trust files. Compiled in, replaceable by the INI file that
// NEBRIX_SERVICE_CONFIG names.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sys {

struct WebHosts {
  std::wstring product;   // product site (texts 1440, 1541)
  std::wstring legal;     // licence pages (1532, 1533)
  std::wstring account;   // activation page (1537)
  std::wstring feedback;  // feedback form (1542)
};

struct ServiceConfig {
  std::wstring distTest;        // https base URL ending in "/"
  std::wstring distProduction;  // https base URL ending in "/"
  std::wstring clickHost;       // host[:port]
  std::wstring oauthHost;       // host[:port]
  std::wstring logCollection;   // https base URL ending in "/"
  std::wstring oauthClientId;
  std::wstring oauthClientSecret;
  std::map<std::wstring, WebHosts> web;  // by language code: en, ru, tr, uk
  // Absolute paths of PEM files; empty when not configured.
  std::string serverRoots;
  std::string pinnedIssuers;
  std::string signingAnchors;
  std::string distrusted;

  // The hosts of a language; those of "en" for an unknown code.
  const WebHosts& WebFor(std::wstring_view language) const;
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

// The configuration installed for the process; until one is installed, the
// compiled-in one. Installing is done once, before other threads start.
const ServiceConfig& CurrentServiceConfig();
void InstallServiceConfig(ServiceConfig config);

}  // namespace sys
