#include "auth/oauth_exchange.h"

#include <sys/stat.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>
#include <thread>

#include "launch/launcher.h"
#include "net/text_encoding.h"
#include "net/win_http_client.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "sys/client_ids.h"
#include "sys/environment_probes.h"
#include "sys/registry.h"
#include "sys/service_config.h"
#include "trust/token_protection.h"

namespace auth {
namespace {

constexpr int kAttempts = 15;
constexpr std::chrono::milliseconds kPause{1000};

std::string DeviceField(const std::wstring& value) { return platform::ToUtf8(net::UrlEncode(value)); }

boost::property_tree::ptree ParseJson(const std::string& text) {
  boost::property_tree::ptree tree;
  std::istringstream stream(text);
  boost::property_tree::read_json(stream, tree);  // throws on anything but JSON
  return tree;
}

}  // namespace

std::wstring ActivationPage(const std::string& code) {
  return strings::LoadString(1537) + L"?code=" + platform::FromUtf8(code);
}

void OpenActivationPage(const std::wstring& page) {
  std::wstring browser;
  struct stat st {};
  if (sys::GetStringValue(sys::GetProductKeyPath(), L"ParentBrowserPath", browser, sys::HKCU) && !browser.empty() &&
      ::stat(platform::ToUtf8(browser).c_str(), &st) == 0) {
    launch::StartProcess(browser, L"\"" + page + L"\"");
  } else {
    launch::StartProcess(L"xdg-open", L"\"" + page + L"\"");
  }
}

std::string ExchangeRequestBody(const std::string& code) {
  const sys::ServiceConfig& config = sys::CurrentServiceConfig();
  std::string body = "grant_type=authorization_code&code=" + code + "&client_id=" +
                     platform::ToUtf8(config.oauthClientId) + "&client_secret=" +
                     platform::ToUtf8(config.oauthClientSecret);
  std::wstring device = sys::GetClientUid();
  if (device.empty()) device = sys::NewGuidDigits();
  if (!device.empty()) {
    body += "&device_id=" + DeviceField(device) + "&device_name=" +
            DeviceField(platform::FromUtf8(sys::GetComputerNameUtf8())) + "&on_limit=error";
  }
  return body;
}

std::wstring ExchangeAuthorizationCode(const std::string& code, std::int32_t& state, const ExchangeHooks& hooks) {
  try {
    const std::wstring page = ActivationPage(code);
    hooks.openPage ? hooks.openPage(page) : OpenActivationPage(page);

    const std::wstring host = sys::CurrentServiceConfig().oauthHost;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      hooks.wait ? hooks.wait(kPause) : std::this_thread::sleep_for(kPause);
      net::WinHttpClient client(L"https://" + host, L"", false);
      const std::string body = ExchangeRequestBody(code);
      const std::wstring headers = L"Host: " + host + L"\r\nContent-type: application/x-www-form-urlencoded\r\n" +
                                   L"Content-Length: " + std::to_wstring(body.size()) + L"\r\n\r\n";
      if (!client.Request(L"token", L"POST", headers.c_str(), body.data(), static_cast<std::uint32_t>(body.size()), 0)) {
        state = kExchangeRequestFailed;
        return {};
      }
      std::string answer;
      if (!client.ReadResponse(answer)) {
        state = kExchangeRequestFailed;
        return {};
      }
      if (client.StatusCode() == 200) {
        const auto tree = ParseJson(answer);
        const std::string token = tree.get<std::string>("access_token", "");
        if (token.empty()) {
          state = kExchangeServerError;
          return {};
        }
        std::wstring error;
        const std::string protectedToken = trust::ProtectToken(token, error);
        if (protectedToken.empty()) {
          state = kExchangeProtectFailed;
          return {};
        }
        state = kExchangeToken;
        return platform::FromUtf8(protectedToken);
      }
      if (client.StatusCode() == 400) {
        if (ParseJson(answer).get<std::string>("error_description", "") == "Code not activated") continue;
      }
      state = kExchangeServerError;
      return {};
    }
    state = kExchangeNotActivated;
  } catch (...) {
    // an answer that is not JSON: no token, the state as it was
  }
  return {};
}

}  // namespace auth
