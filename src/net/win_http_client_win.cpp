// The Windows build's client before WinHTTP is wired in: every request
// fails at once with a message that says so, so that a run that needs the
// network ends with a clear log line instead of reaching for a network
// stack that is not there.
#include "net/win_http_client.h"

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace net {

struct WinHttpClient::Transfer {};
struct WinHttpClient::Sockets {};

WinHttpClient::WinHttpClient(std::wstring baseUrl, std::wstring proxy, bool checkServerCertificate,
                             std::shared_ptr<const ServerTrust> trust)
    : baseUrl_(std::move(baseUrl)),
      proxy_(std::move(proxy)),
      checkServerCertificate_(checkServerCertificate),
      trust_(std::move(trust)) {}

WinHttpClient::~WinHttpClient() = default;

void WinHttpClient::AddError(const std::wstring& message) {
  errorText_ = errorText_.empty() ? message : message + L" Previous error: " + errorText_;
}

bool WinHttpClient::Request(const std::wstring&, const std::wstring&, const wchar_t*, const void*, std::uint32_t,
                            std::uint32_t) {
  AddError(L"WinHttpOpen userAgent [nxdisk] failed with error [12004]: this build has no HTTP client yet.");
  platform::SetLastError(platform::kErrorHttpInternal);
  return false;
}

std::string WinHttpClient::ResponseHeader(const std::string&) const { return {}; }

bool WinHttpClient::ReadResponse(std::vector<std::uint8_t>*, IResponceReader*) {
  AddError(L"WinHttpQueryDataAvailable failed with error [12019].");
  platform::SetLastError(platform::kErrorHttpIncorrectHandleState);
  return false;
}

bool WinHttpClient::ReadResponse(std::string& body) {
  body.clear();
  return ReadResponse(nullptr, nullptr);
}

void WinHttpClient::Close() {}
void WinHttpClient::CloseRequest() { cancelled_.store(true); }

}  // namespace net
