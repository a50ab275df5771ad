#include "net/win_http_client.h"

namespace net {

// Newest first: a retry on one client keeps the failures before it.
void WinHttpClient::AddError(const std::wstring& message) {
  errorText_ = errorText_.empty() ? message : message + L" Previous error: " + errorText_;
}

std::wstring JoinRequestUrl(const std::wstring& baseUrl, const std::wstring& remotePath) {
  std::wstring url = baseUrl;
  if (url.empty() || url.back() != L'/') url += L'/';
  std::wstring path = remotePath;
  if (!path.empty() && (path[0] == L'/' || path[0] == L'\\')) path.erase(0, 1);
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return url + path;
}

}  // namespace net
