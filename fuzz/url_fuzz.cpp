// URL handling: joining a request URL, the encodings of the click counter,
// the OAuth form and the click redirect of a link text.
#include "auth/click_redirect.h"
#include "fuzz_input.h"
#include "net/text_encoding.h"
#include "net/win_http_client.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::Parts(fuzz::AsText(data, size), 2);
  const std::wstring base = platform::FromUtf8(parts[0]);
  const std::wstring rest = platform::FromUtf8(parts[1]);
  net::JoinRequestUrl(base, rest);
  const std::wstring encoded = net::EncodePathValue(rest);
  if (encoded.find_first_of(L"/#?& ") != std::wstring::npos) __builtin_trap();  // nothing that ends a segment
  const std::string percent = net::PercentEncode(parts[1]);
  if (percent.find_first_of("&=#\" ") != std::string::npos) __builtin_trap();
  auth::MakeClickRedirectUrl(rest, base);
  platform::ToUtf8(platform::FromUtf8(parts[1]));
  return 0;
}
