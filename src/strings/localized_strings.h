// The interface language and the localized texts by numeric id.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace strings {

// The web hosts of one language that the texts' addresses name.
struct WebHosts {
  std::wstring product;   // product site (texts 1440, 1541)
  std::wstring legal;     // licence pages (1532, 1533)
  std::wstring account;   // activation page (1537)
  std::wstring feedback;  // feedback form (1542)
};

// Gives the table its hosts, by language code (en, ru, tr, uk); a language
// without hosts uses those of "en". Set once at start, before other
// threads run; until then addresses have empty hosts.
void SetWebHosts(std::map<std::wstring, WebHosts> hosts);

// "en", "ru", "tr" or "uk", chosen once per process from the user's locale
// (LC_ALL, then LC_MESSAGES, then LANG). Thread-safe.
std::wstring CurrentLanguage();

// The language for a locale name such as "ru_RU.UTF-8": Russian, Belarusian
// and Kazakh give "ru", Turkish "tr", Ukrainian "uk", anything else "en".
std::wstring LanguageForLocale(std::string_view locale);

// The locale name that decides the interface language: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::string InterfaceLocaleName();

// The text of an id in the current language, with the language's web hosts
// (SetWebHosts) filled in; the empty string for an unknown id. Never fails.
std::wstring LoadString(int id);

// The same for a given language; an unknown language has no texts.
std::wstring LoadString(int id, std::wstring_view language);

// Every id of the table, ascending.
std::vector<int> AllStringIds();

}  // namespace strings
