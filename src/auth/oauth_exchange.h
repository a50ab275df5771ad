// The authorization-code exchange: the activation page opened in the user's
// browser, and the OAuth server asked once a second, up to 15 times, for the
// token, which comes back protected for the current user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/server_trust.h"
#include "platform/env.h"

namespace auth {

enum ExchangeState : std::int32_t {
  kExchangeException = 0,       // the caller's initial value, kept when an exception ends it
  kExchangeRequestFailed = 1,
  kExchangeNotActivated = 2,    // 15 times "Code not activated"
  kExchangeServerError = 3,
  kExchangeProtectFailed = 4,
  kExchangeToken = 5,
};

// The OAuth server and this program's client registration with it.
struct OAuthServer {
  std::wstring host;  // host[:port]
  std::string clientId;
  std::string clientSecret;
  std::shared_ptr<const net::ServerTrust> trust;
};

// What one answer of the OAuth server says.
struct ExchangeAnswer {
  enum Kind {
    Token,         // 200 with an access token (in `token`)
    NotActivated,  // 400 "Code not activated": ask again
    ServerError,   // any other answer that is JSON
    NotJson,       // an answer that is not JSON, or nests too deeply
  } kind = NotJson;
  std::string token;
};

// Reads an answer; never throws.
ExchangeAnswer ReadExchangeAnswer(std::uint32_t status, const std::string& body);

// Returns the protected token (empty unless `state` becomes 5). The pause
// before each attempt and the browser start go through `env`.
std::wstring ExchangeAuthorizationCode(const std::string& code, std::int32_t& state, const OAuthServer& server,
                                       platform::Env& env = platform::DefaultEnv());

// The body of one exchange request; the code and the client's values are
// percent-encoded, so that none of them can add a field.
std::string ExchangeRequestBody(const std::string& code, const OAuthServer& server);

// The activation page for the code: text 1537 + "?code=" + the code,
// percent-encoded.
std::wstring ActivationPage(const std::string& code);

// Opens the page in "ParentBrowserPath" when that names an existing file,
// else in the default browser (the shell's "open"). Failures are ignored.
void OpenActivationPage(const std::wstring& page, platform::Env& env = platform::DefaultEnv());

}  // namespace auth
