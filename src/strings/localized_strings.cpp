/*
 * Keeps one id-to-text hash table per language, built once from the four UTF-8 tables on the first
 * lookup, and a replaceable map of web hosts per language. LoadString finds the language's table
 * and converts the stored UTF-8 text to a wide string. It then fills the ${product}, ${legal},
 * ${account} and ${feedback} placeholders from that language's hosts. The host map is read without
 * a lock, so SetWebHosts has to run before lookups happen on other threads.
 */
#include "strings/localized_strings.h"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_map>

#include "platform/system_info.h"
#include "platform/text.h"
#include "strings/string_table.h"

namespace strings {
namespace {

using Table = std::unordered_map<int, const char*>;

// emplace keeps the first text for an id, so if an id appeared twice in a table, its later text
// would be ignored.
Table MakeTable(std::span<const StringEntry> entries) {
  Table table;
  for (const StringEntry& e : entries) table.emplace(e.id, e.text);
  return table;
}

// A function-local static, built on the first call with thread-safe initialization; std::less<>
// lets find take a wstring_view without building a wstring.
const std::map<std::wstring, Table, std::less<>>& Tables() {
  static const std::map<std::wstring, Table, std::less<>> tables = {
      {L"en", MakeTable(EnglishStrings())},
      {L"ru", MakeTable(RussianStrings())},
      {L"tr", MakeTable(TurkishStrings())},
      {L"uk", MakeTable(UkrainianStrings())},
  };
  return tables;
}

// The search resumes after the inserted value, so a value that itself contains the placeholder is
// not expanded again; for "a${x}b" with value "h", the match at 1 gives "ahb" and the next search
// starts at 2.
void ReplaceAll(std::wstring& text, std::wstring_view placeholder, const std::wstring& value) {
  for (std::size_t pos = text.find(placeholder); pos != std::wstring::npos;
       pos = text.find(placeholder, pos + value.size())) {
    text.replace(pos, placeholder.size(), value);
  }
}

std::map<std::wstring, WebHosts, std::less<>>& Hosts() {
  static std::map<std::wstring, WebHosts, std::less<>> hosts;
  return hosts;
}

// Falls back to the "en" hosts, then to a static empty WebHosts, so a placeholder always becomes
// some string (possibly empty) and never stays in the text.
const WebHosts& HostsFor(std::wstring_view language) {
  static const WebHosts kNone;
  const auto& all = Hosts();
  auto it = all.find(language);
  if (it == all.end()) it = all.find(std::wstring_view(L"en"));
  return it == all.end() ? kNone : it->second;
}

std::wstring FillHosts(std::wstring text, std::wstring_view language) {
  // Texts without "${" skip the host lookup; "%{logName}" in text 1542 is not a placeholder here
  // and stays as it is.
  if (text.find(L"${") == std::wstring::npos) return text;
  const WebHosts& hosts = HostsFor(language);
  ReplaceAll(text, L"${product}", hosts.product);
  ReplaceAll(text, L"${legal}", hosts.legal);
  ReplaceAll(text, L"${account}", hosts.account);
  ReplaceAll(text, L"${feedback}", hosts.feedback);
  return text;
}

}  // namespace

void SetWebHosts(std::map<std::wstring, WebHosts> hosts) {
  // Replaces every earlier entry rather than merging, and converts to the map type whose
  // comparator accepts wstring_view keys.
  Hosts() = std::map<std::wstring, WebHosts, std::less<>>(hosts.begin(), hosts.end());
}

std::string InterfaceLocaleName() { return platform::UserInterfaceLocale(); }

// Example: "ru@latin" is cut to "ru"; "rup_MK" is cut to "rup", which matches nothing and gives
// "en"; "" stays "" and gives "en".
std::wstring LanguageForLocale(std::string_view locale) {
  // The language part ends at the territory, codeset or modifier.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
  if (language == "ru" || language == "be" || language == "kk") return L"ru";
  if (language == "tr") return L"tr";
  if (language == "uk") return L"uk";
  return L"en";
}

std::wstring CurrentLanguage() {
  // Static, so the locale is read once; later changes to the environment have no effect in this
  // process.
  static const std::wstring language = LanguageForLocale(InterfaceLocaleName());
  return language;
}

std::wstring LoadString(int id, std::wstring_view language) {
  const auto& tables = Tables();
  const auto table = tables.find(language);
  // Unlike the hosts, texts have no English fallback: an unknown language gives the empty string.
  if (table == tables.end()) return {};
  const auto entry = table->second.find(id);
  if (entry == table->second.end()) return {};
  return FillHosts(platform::FromUtf8(entry->second), language);
}

std::wstring LoadString(int id) { return LoadString(id, CurrentLanguage()); }

// Only the English table is walked, so an id that exists only in another language's table is not
// listed; the tests check that every listed id has a text in all four tables.
std::vector<int> AllStringIds() {
  std::vector<int> ids;
  for (const StringEntry& e : EnglishStrings()) ids.push_back(e.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace strings
