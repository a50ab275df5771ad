/*
 * Builds click-counter redirect URLs from "<path> <target>" link texts and opens them, logging the
 * address first in test mode.
 */
#include "auth/click_redirect.h"

#include "diag_core/setup_log.h"
#include "net/text_encoding.h"
#include "strings/localized_strings.h"
#include "sys/test_mode.h"

namespace auth {

std::wstring MakeClickRedirectUrl(const std::wstring& text, const std::wstring& clickHost) {
  // Only the first blank splits, so "a b c" gives path "a" and target "b c", whose blank is then
  // encoded.
  const std::size_t blank = text.find(L' ');
  if (blank == std::wstring::npos) return text;
  const std::wstring path = text.substr(0, blank);
  const std::wstring target = text.substr(blank + 1);
  // The target is encoded twice; the "=" after "url" is sent as %3D, which
  // the encoding table itself leaves alone.
  const std::wstring data = L"url%3D" + net::UrlEncode(net::UrlEncode(target));
  if (path.empty()) return target;
  const std::wstring scheme = target.size() > 8 && target.rfind(L"https://", 0) == 0 ? L"https://" : L"http://";
  return scheme + clickHost + L"/redir/dtype=stred/pid=2/cid=72021/path=" + path +
         L".win." + strings::CurrentLanguage() + L"/*data=" + data;
}

void OpenInBrowser(const std::wstring& linkText, const std::wstring& clickHost, platform::Env& env) {
  const std::wstring address = MakeClickRedirectUrl(linkText, clickHost);
  if (sys::IsTestMode()) diag::Log(L"ACTION Open [%s]", address);
  env.ShellOpen(address);
}

}  // namespace auth
