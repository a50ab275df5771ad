// The service configuration: server addresses, OAuth client, per-language
// web hosts and trust certificates. Compiled in with the PEM files it
// names; in a build with test hooks, replaceable by the INI file that
// NEBRIX_SERVICE_CONFIG names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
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
  // The largest installer package accepted, in bytes ([limits]
  // maximum_package_mib; 2 GiB when the key is not there).
  std::uint64_t maximumPackage = 2048ull << 20;
  // The text of each PEM file of [trust]; empty when none is named.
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

// Parses INI text. `origin` names the source in error messages; the trust
// files are read from disk, a relative name from `baseFolder`. Throws
// ServiceConfigError.
ServiceConfig ParseServiceConfig(std::string_view text, const std::string& origin, const std::string& baseFolder);

// The compiled-in configuration, its trust files compiled in too.
ServiceConfig ParseBuiltInServiceConfig();

// The configuration of this process: in a build with test hooks the file
// named by NEBRIX_SERVICE_CONFIG when that variable is set and not empty;
// else the compiled-in one. Throws ServiceConfigError.
ServiceConfig LoadServiceConfig();

// The compiled-in INI text (from the file the build names,
// config/service.ini unless another is given).
std::string_view BuiltInServiceConfigText();

// The compiled-in text of a trust file by the name the compiled-in
// configuration gives it; nothing for another name.
std::optional<std::string_view> BuiltInTrustFile(std::string_view name);

}  // namespace app
