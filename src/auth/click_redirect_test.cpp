/*
 * Checks MakeClickRedirectUrl against expected URLs for a few link texts, with the current
 * language inserted where the URL carries it.
 */
#include "auth/click_redirect.h"

#include <gtest/gtest.h>

#include "platform/text.h"
#include "strings/localized_strings.h"

namespace auth {
namespace {

TEST(ClickRedirect, UrlsForLinkTexts) {
  const std::wstring language = strings::CurrentLanguage();
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"setup.help https://nebrix.example/help?topic=setup",
       L"https://click.nebrix.example/redir/dtype=stred/pid=2/cid=72021/path=setup.help.win." + language +
           L"/*data=url%3Dhttps%253A//nebrix.example/help%253Ftopic=setup"},
      {L"feedback http://feedback.nebrix.example/disk/desktop/?fileaddr=a b",
       L"http://click.nebrix.example/redir/dtype=stred/pid=2/cid=72021/path=feedback.win." + language +
           L"/*data=url%3Dhttp%253A//feedback.nebrix.example/disk/desktop/%253Ffileaddr=a%2520b"},
      {L"https://no-blank.example/", L"https://no-blank.example/"},
      {L" https://direct.example/", L"https://direct.example/"},
      {L"short https://", L"http://click.nebrix.example/redir/dtype=stred/pid=2/cid=72021/path=short.win." + language +
                              L"/*data=url%3Dhttps%253A//"},
  };
  for (const auto& [text, url] : cases) EXPECT_EQ(MakeClickRedirectUrl(text, L"click.nebrix.example"), url) << platform::ToUtf8(text);
}

}  // namespace
}  // namespace auth
