/*
 * Runs the authorization-code exchange. It opens the activation page for the code, then posts the
 * code with the client's values to the token endpoint, pausing before each of up to kAttempts
 * tries, for as long as the server answers "Code not activated". ReadExchangeAnswer sorts each
 * HTTP answer into a kind, and a received token is protected with trust::ProtectToken before it is
 * returned. The outcome goes to the caller's state, except that a non-JSON answer or an exception
 * leaves it untouched.
 */
#include "auth/oauth_exchange.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "diag_core/setup_log.h"
#include "launch/launcher.h"
#include "net/text_encoding.h"
#include "net/win_http_client.h"
#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/json_limits.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "sys/client_ids.h"
#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "sys/test_mode.h"
#include "trust/token_protection.h"

namespace auth {
namespace {

constexpr int kAttempts = 15;
constexpr std::chrono::milliseconds kPause{1000};
// An answer holds a token and a few fields; a longer one is not read.
constexpr std::uint64_t kMaximumAnswer = 64 * 1024;

// A device value is URL-encoded as wide text and then sent as UTF-8.
std::string DeviceField(const std::wstring& value) { return platform::ToUtf8(net::UrlEncode(value)); }

// Throws on anything but JSON, and on JSON nested deeper than an answer can
// be (before the recursive reader could overflow its stack).
boost::property_tree::ptree ParseJson(const std::string& text) {
  if (!platform::JsonNestingWithin(text)) throw std::runtime_error("the answer nests too deeply");
  boost::property_tree::ptree tree;
  std::istringstream stream(text);
  boost::property_tree::read_json(stream, tree);  // throws on anything but JSON
  return tree;
}

}  // namespace

std::wstring ActivationPage(const std::string& code) {
  return strings::LoadString(1537) + L"?code=" + platform::FromUtf8(net::PercentEncode(code));
}

void OpenActivationPage(const std::wstring& page, platform::Env& env) {
  std::wstring browser;
  // The stored browser is used only when the value exists, is not empty and names an existing
  // path; it is started with the page as one quoted argument.
  if (sys::GetStringValue(sys::GetProductKeyPath(), L"ParentBrowserPath", browser, sys::HKCU) && !browser.empty() &&
      platform::PathExists(platform::ToUtf8(browser))) {
    launch::StartProcess(browser, platform::QuoteAlways(page), env);
  } else {
    if (sys::IsTestMode()) diag::Log(L"ACTION Open [%s]", page);
    env.ShellOpen(page);
  }
}

std::string ExchangeRequestBody(const std::string& code, const OAuthServer& server) {
  std::string body = "grant_type=authorization_code&code=" + net::PercentEncode(code) +
                     "&client_id=" + net::PercentEncode(server.clientId) +
                     "&client_secret=" + net::PercentEncode(server.clientSecret);
  // The client UID is preferred and a new GUID is the fallback; when both are empty, the device
  // fields, on_limit=error included, are left out.
  std::wstring device = sys::GetClientUid();
  if (device.empty()) device = sys::NewGuidDigits();
  if (!device.empty()) {
    body += "&device_id=" + DeviceField(device) + "&device_name=" +
            DeviceField(platform::FromUtf8(sys::GetComputerNameUtf8())) + "&on_limit=error";
  }
  return body;
}

std::wstring ExchangeAuthorizationCode(const std::string& code, std::int32_t& state, const OAuthServer& server,
                                       platform::Env& env) {
  try {
    // The page opens once; the loop then polls while the user activates the code in the browser.
    OpenActivationPage(ActivationPage(code), env);

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      // The pause comes before every attempt, the first included, so the first request goes out
      // kPause after the page opens and all attempts together take at least 15 seconds.
      env.SleepFor(kPause);
      // Each attempt uses a new client; an answer larger than kMaximumAnswer is not read into
      // memory.
      net::WinHttpClient client(L"https://" + server.host, L"", false, server.trust);
      net::TransferLimits limits;
      limits.maximumMemoryBody = kMaximumAnswer;
      client.SetLimits(limits);
      const std::string body = ExchangeRequestBody(code, server);
      const std::wstring headers = L"Host: " + server.host + L"\r\nContent-type: application/x-www-form-urlencoded\r\n" +
                                   L"Content-Length: " + std::to_wstring(body.size()) + L"\r\n\r\n";
      // A failed send or read ends the exchange at once instead of trying again.
      if (!client.Request(L"token", L"POST", headers.c_str(), body.data(), static_cast<std::uint32_t>(body.size()), 0)) {
        state = kExchangeRequestFailed;
        return {};
      }
      std::string answer;
      if (!client.ReadResponse(answer)) {
        state = kExchangeRequestFailed;
        return {};
      }
      const ExchangeAnswer read = ReadExchangeAnswer(client.StatusCode(), answer);
      switch (read.kind) {
        case ExchangeAnswer::NotActivated:
          // Only this kind tries again; when every attempt gets it, the state becomes
          // kExchangeNotActivated after the loop.
          continue;
        case ExchangeAnswer::NotJson:
          return {};  // no token, the state as it was
        case ExchangeAnswer::ServerError:
          state = kExchangeServerError;
          return {};
        case ExchangeAnswer::Token:
          break;
      }
      std::wstring error;
      const std::string protectedToken = trust::ProtectToken(read.token, error);
      // An empty protected token counts as a failure to protect.
      if (protectedToken.empty()) {
        state = kExchangeProtectFailed;
        return {};
      }
      state = kExchangeToken;
      return platform::FromUtf8(protectedToken);
    }
    state = kExchangeNotActivated;
  } catch (...) {
    // whatever failed, no token and the state as it was
  }
  return {};
}

ExchangeAnswer ReadExchangeAnswer(std::uint32_t status, const std::string& body) {
  ExchangeAnswer answer;
  try {
    // Only 200 and 400 bodies are parsed; any other status is ServerError whatever its body.
    if (status == 200) {
      // A 200 without an access_token counts as a server error, not a token.
      answer.token = ParseJson(body).get<std::string>("access_token", "");
      answer.kind = answer.token.empty() ? ExchangeAnswer::ServerError : ExchangeAnswer::Token;
    } else if (status == 400 &&
               ParseJson(body).get<std::string>("error_description", "") == "Code not activated") {
      answer.kind = ExchangeAnswer::NotActivated;
    } else {
      answer.kind = ExchangeAnswer::ServerError;
    }
  } catch (...) {
    // Any parse failure resets the answer to its default kind, NotJson, with no token.
    answer = ExchangeAnswer{};
  }
  return answer;
}

}  // namespace auth
