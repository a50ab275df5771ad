// The authorization-code exchange: the activation page opened in the user's
// browser, and the OAuth server asked once a second, up to 15 times, for the
// token, which comes back protected for the current user.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace auth {

enum ExchangeState : std::int32_t {
  kExchangeException = 0,       // the caller's initial value, kept when an exception ends it
  kExchangeRequestFailed = 1,
  kExchangeNotActivated = 2,    // 15 times "Code not activated"
  kExchangeServerError = 3,
  kExchangeProtectFailed = 4,
  kExchangeToken = 5,
};

// Replaceable pieces for tests: the wait before each attempt and the start
// of the browser.
struct ExchangeHooks {
  std::function<void(std::chrono::milliseconds)> wait;
  std::function<void(const std::wstring& page)> openPage;
};

// Returns the protected token (empty unless `state` becomes 5).
std::wstring ExchangeAuthorizationCode(const std::string& code, std::int32_t& state, const ExchangeHooks& hooks = {});

// The body of one exchange request.
std::string ExchangeRequestBody(const std::string& code);

// The activation page for the code: text 1537 + "?code=" + code.
std::wstring ActivationPage(const std::string& code);

// Opens the page in "ParentBrowserPath" when that names an existing file,
// else in the default browser (xdg-open). Failures are ignored.
void OpenActivationPage(const std::wstring& page);

}  // namespace auth
