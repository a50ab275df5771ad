/*
 * Checks the string lookup against the built-in tables. It covers the full id set in every
 * language, empty results for unknown ids and languages, the locale-to-language mapping, some
 * exact rows, and the filling of web hosts. SetWebHosts changes process-wide state, so the host
 * test sets the hosts it needs itself, and the other tests do not depend on whether hosts were
 * set.
 */
#include "strings/localized_strings.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace strings {
namespace {

// The four codes that have tables; any other code yields no texts.
const wchar_t* const kLanguages[] = {L"en", L"ru", L"tr", L"uk"};

TEST(LocalizedStrings, EveryIdHasATextInEveryLanguage) {
  const std::vector<int> ids = AllStringIds();
  // Pins the size of the English table, so adding or removing an id means changing this count.
  EXPECT_EQ(ids.size(), 59u);
  for (const wchar_t* language : kLanguages) {
    for (int id : ids) {
      EXPECT_FALSE(LoadString(id, language).empty()) << platform::ToUtf8(language) << " " << id;
      // This holds even before any SetWebHosts call, because FillHosts replaces each placeholder
      // with an empty host rather than leaving it.
      EXPECT_EQ(LoadString(id, language).find(L"${"), std::wstring::npos) << "unfilled host in " << id;
    }
  }
}

TEST(LocalizedStrings, UnknownIdOrLanguageGivesTheEmptyString) {
  for (const wchar_t* language : kLanguages) {
    // 1360 falls between 1340 and 1440 and is in no table; 0 is not an id either.
    EXPECT_EQ(LoadString(1360, language), L"") << platform::ToUtf8(language);
    EXPECT_EQ(LoadString(0, language), L"");
  }
  // 1030 exists in English, but "de" has no table and there is no fallback.
  EXPECT_EQ(LoadString(1030, L"de"), L"");
}

TEST(LocalizedStrings, LanguageFollowsTheLocale) {
  // The cases cover each cut character ('_', '.', '@'), a bare language, and an empty locale;
  // "rup_MK" shows that the comparison is exact and not a prefix match.
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"ru_RU.UTF-8", L"ru"}, {"be_BY.UTF-8", L"ru"}, {"kk_KZ", L"ru"},  {"tr_TR.UTF-8", L"tr"},
      {"uk_UA.UTF-8", L"uk"}, {"uk", L"uk"},          {"de_DE.UTF-8", L"en"}, {"en_US.UTF-8", L"en"},
      {"C", L"en"},           {"POSIX", L"en"},       {"", L"en"},       {"rup_MK", L"en"},
      {"ru@latin", L"ru"},
  };
  for (const auto& [locale, language] : cases) {
    EXPECT_EQ(LanguageForLocale(locale), language) << locale;
  }
}

TEST(LocalizedStrings, GivenRowsAreKeptExactly) {
  // The trailing space survives, so texts come back exactly as stored, without trimming.
  EXPECT_EQ(LoadString(1330, L"tr"), L"Tüm kullanıcılar ");
  EXPECT_EQ(LoadString(1300, L"ru"), L"Продолжить");
  EXPECT_EQ(LoadString(1040, L"uk"), L"Скасувати встановлення Nebrix.Диска?");
  // Joining the four results checks that every language holds the same text for 1211.
  EXPECT_EQ(LoadString(1211, L"en") + LoadString(1211, L"ru") + LoadString(1211, L"tr") + LoadString(1211, L"uk"),
            L"5204520252045202");
  // 1212 differs between languages: the Turkish table carries the same text as the English one.
  EXPECT_EQ(LoadString(1212, L"tr"), L"nxupdate-exec-en.exe");
  EXPECT_EQ(LoadString(1212, L"uk"), L"nxupdate-exec.exe");
}

TEST(LocalizedStrings, AddressesUseTheLanguagesConfiguredHosts) {
  // Gives all four languages hosts of their own, so each address below must use its own language's
  // host.
  SetWebHosts({
      {L"en", {L"nebrix.example", L"legal.nebrix.example", L"account.nebrix.example", L"feedback.nebrix.example"}},
      {L"ru", {L"ru.nebrix.example", L"legal.ru.nebrix.example", L"account.ru.nebrix.example",
               L"feedback.ru.nebrix.example"}},
      {L"tr", {L"tr.nebrix.example", L"legal.tr.nebrix.example", L"account.tr.nebrix.example",
               L"feedback.tr.nebrix.example"}},
      {L"uk", {L"ua.nebrix.example", L"legal.ua.nebrix.example", L"account.ua.nebrix.example",
               L"feedback.ua.nebrix.example"}},
  });
  EXPECT_EQ(LoadString(1537, L"en"), L"https://account.nebrix.example/auth/token");
  EXPECT_EQ(LoadString(1537, L"ru"), L"https://account.ru.nebrix.example/auth/token");
  EXPECT_EQ(LoadString(1440, L"uk"), L"http://ua.nebrix.example/download/NebrixDiskSetupPack.exe/");
  EXPECT_EQ(LoadString(1541, L"tr"), L"promo http://tr.nebrix.example");
  // Only the ${...} part is filled; "%{logName}" is passed through untouched.
  EXPECT_EQ(LoadString(1542, L"en"), L"feedback http://feedback.nebrix.example/disk/desktop/?fileaddr=%{logName}@");
  EXPECT_EQ(LoadString(1542, L"tr"), L"feedback http://feedback.tr.nebrix.example/disk/?log=%{logName}@");
  EXPECT_EQ(LoadString(1532, L"en"),
            L"By installing and using this software, you agree with the \nconditions found in the "
            L"<a href=\"https://legal.nebrix.example/browser_agreement/\">License Agreement</a>");
  // A second call replaces the whole map, so "ru" now has no hosts and takes those of "en".
  SetWebHosts({{L"en", {L"nebrix.example", L"legal.nebrix.example", L"account.nebrix.example", L"f.example"}}});
  EXPECT_EQ(LoadString(1537, L"ru"), L"https://account.nebrix.example/auth/token")
      << "a language without hosts of its own uses the English ones";
  // Only "ru" is set here, with empty account and feedback hosts; the legal host still fills text
  // 1533.
  SetWebHosts({{L"ru", {L"ru.nebrix.example", L"legal.ru.nebrix.example", L"", L""}}});
  const std::wstring ru1533 = LoadString(1533, L"ru");
  EXPECT_NE(ru1533.find(L"<a href=\"https://legal.ru.nebrix.example/desktop_software_agreement/\">"),
            std::wstring::npos);
}

}  // namespace
}  // namespace strings
