/*
 * Turns INI text into a ServiceConfig and picks which text the process uses. Parse removes
 * blank-led comments and hands the text to the Boost INI reader. A Reader then pulls and checks
 * each key in a fixed order, throwing ServiceConfigError at the first bad one. Trust files are
 * read last, through a callback from one of the two public parsers: one reads from disk relative
 * to the configuration's folder, the other from compiled-in texts. LoadServiceConfig chooses
 * between a file named by a test hook and the compiled-in text.
 */
#include "app/service_config.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <functional>
#include <sstream>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace app {
namespace {

using boost::property_tree::ptree;

// A configuration file, or a PEM file it names, is a few kilobytes.
constexpr std::size_t kMaximumFileSize = 1 << 20;

// The languages that must each have a [web.<code>] section; Parse reads them in this order, so a
// missing [web.ru] is reported before a missing [web.tr].
constexpr const char* kLanguages[] = {"en", "ru", "tr", "uk"};

// Drops comments that follow a blank (";" or "#"), which the INI reader
// would otherwise keep as part of the value. Line numbers are preserved.
std::string StripTrailingComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  // The condition is <= so that an empty text, or one ending in a newline, still yields its last,
  // empty line, and the break below adds no newline after the final line; for example "a = b ;
  // note\n" becomes "a = b \n".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool marker = line[i] == ';' || line[i] == '#';
      // A marker counts only at the line start or after a blank, so "x=a#b" keeps its "#b"; a
      // whole-line comment becomes an empty line, which keeps the reader's line numbers right.
      if (marker && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line = line.substr(0, i);
        break;
      }
    }
    out.append(line);
    if (end == text.size()) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

// Gives the text of a trust file by the name the configuration uses, or
// nothing; sets `shown` to what a message should call the file.
using TrustFileSource = std::function<std::optional<std::string>(const std::string& name, std::string& shown)>;

// Holds references to the parsed tree and the origin, so it must not outlive them; Parse keeps
// both alive while it is used. Every check ends in Fail, so the first bad key stops the parse.
class Reader {
 public:
  Reader(const ptree& tree, const std::string& origin) : tree_(tree), origin_(origin) {}

  [[noreturn]] void Fail(const std::string& section, const std::string& key, const std::string& problem) const {
    throw ServiceConfigError("service configuration " + origin_ + ": [" + section + "] " + key + " " + problem);
  }

  std::string Raw(const std::string& section, const std::string& key) const {
    const auto s = tree_.find(section);
    // A missing section and a missing key give different messages, e.g. "[web.tr] product is
    // missing (no section [web.tr])".
    if (s == tree_.not_found()) Fail(section, key, "is missing (no section [" + section + "])");
    const auto k = s->second.find(key);
    if (k == s->second.not_found()) Fail(section, key, "is missing");
    return k->second.data();
  }

  std::wstring Required(const std::string& section, const std::string& key) const {
    std::string value = Raw(section, key);
    if (value.empty()) Fail(section, key, "is empty");
    return platform::FromUtf8(value);
  }

  std::wstring BaseUrl(const std::string& section, const std::string& key) const {
    std::wstring value = Required(section, key);
    if (value.rfind(L"https://", 0) != 0 || value.size() <= 8 || value.back() != L'/') {
      Fail(section, key, "must be an https:// URL ending in \"/\" (it is \"" + platform::ToUtf8(value) + "\")");
    }
    return value;
  }

  std::wstring Host(const std::string& section, const std::string& key) const {
    std::wstring value = Required(section, key);
    if (value.find_first_of(L"/?#@ \t\\") != std::wstring::npos) {
      Fail(section, key, "must be a host name with an optional :port (it is \"" + platform::ToUtf8(value) + "\")");
    }
    return value;
  }

  // A whole number of at least 1 and at most `maximum`; `fallback` when the
  // key (or its section) is not there.
  std::uint64_t OptionalCount(const std::string& section, const std::string& key, std::uint64_t fallback,
                              std::uint64_t maximum) const {
    const auto s = tree_.find(section);
    // Presence is checked here rather than through Raw, which would fail on a missing key; a key
    // that is present but empty falls through and is refused below.
    if (s == tree_.not_found() || s->second.find(key) == s->second.not_found()) return fallback;
    const std::string value = Raw(section, key);
    std::uint64_t count = 0;
    // At most 12 digits keeps count below 10^12, so it cannot overflow before the maximum check;
    // after a non-digit, valid stays false and counting stops. "2 GiB" fails on its blank, "0" on
    // the zero, "16385" against a maximum of 16384.
    bool valid = !value.empty() && value.size() <= 12;
    for (char c : value) {
      valid = valid && c >= '0' && c <= '9';
      if (valid) count = count * 10 + static_cast<unsigned>(c - '0');
    }
    if (!valid || count == 0 || count > maximum) {
      Fail(section, key, "must be a whole number from 1 to " + std::to_string(maximum) + " (it is \"" + value + "\")");
    }
    return count;
  }

  std::string TrustFile(const std::string& key, const TrustFileSource& source) const {
    const std::string name = Raw("trust", key);
    // The key must exist in [trust], since Raw fails otherwise, but an empty value names no file
    // and yields empty text without calling the source.
    if (name.empty()) return name;
    std::string shown = name;
    auto text = source(name, shown);
    // The source may have rewritten shown, for example to the joined path of a relative name, so
    // the message names the file actually tried.
    if (!text) Fail("trust", key, "names \"" + shown + "\", which cannot be read");
    return std::move(*text);
  }

 private:
  const ptree& tree_;
  const std::string& origin_;
};

// Why a file could not be read, as a user reads it.
std::string ReadProblem(std::uint32_t code) {
  switch (code) {
    case platform::kErrorFileNotFound: return "No such file or directory";
    case platform::kErrorAccessDenied: return "Permission denied";
    case platform::kErrorInvalidData: return "not a regular file of at most 1 MiB";
    // Any other code is shown as "error " followed by its decimal value.
    default: return "error " + std::to_string(code);
  }
}

std::string FolderOf(const std::string& path) {
  const std::wstring wide = platform::FromUtf8(path);
  const auto slash = platform::LastSeparator(wide);
  // No separator gives "."; a separator at index 0 keeps that separator, so the root stays the
  // folder.
  if (slash == std::wstring::npos) return ".";
  return platform::ToUtf8(slash == 0 ? wide.substr(0, 1) : wide.substr(0, slash));
}

ServiceConfig Parse(std::string_view text, const std::string& origin, const TrustFileSource& trustFiles) {
  ptree tree;
  std::istringstream stream(StripTrailingComments(text));
  try {
    // Reader errors keep their line numbers because comment stripping preserves lines; the reader
    // refuses malformed section headers and a repeated section.
    boost::property_tree::ini_parser::read_ini(stream, tree);
  } catch (const boost::property_tree::ini_parser_error& e) {
    throw ServiceConfigError("service configuration " + origin + ": line " + std::to_string(e.line()) + ": " +
                             e.message());
  }

  const Reader r(tree, origin);
  ServiceConfig config;
  // Keys are read in this order, so the first bad key in it is the one reported; an empty text
  // fails on [servers] dist_test.
  config.distTest = r.BaseUrl("servers", "dist_test");
  config.distProduction = r.BaseUrl("servers", "dist_production");
  config.clickHost = r.Host("servers", "click_host");
  config.oauthHost = r.Host("servers", "oauth_host");
  config.logCollection = r.BaseUrl("servers", "log_collection");
  config.oauthClientId = r.Required("oauth", "client_id");
  config.oauthClientSecret = r.Required("oauth", "client_secret");
  for (const char* language : kLanguages) {
    const std::string section = std::string("web.") + language;
    config.web[platform::FromUtf8(language)] = strings::WebHosts{r.Host(section, "product"), r.Host(section, "legal"),
                                                        r.Host(section, "account"), r.Host(section, "feedback")};
  }
  // Up to 16 GiB, what a single read may ever bring.
  config.maximumPackage = r.OptionalCount("limits", "maximum_package_mib", 2048, 16384) << 20;
  // Trust files come last, so no file is read while an earlier key is bad.
  config.serverRoots = r.TrustFile("server_roots", trustFiles);
  config.pinnedIssuers = r.TrustFile("pinned_issuers", trustFiles);
  config.signingAnchors = r.TrustFile("signing_anchors", trustFiles);
  config.distrusted = r.TrustFile("distrusted", trustFiles);
  return config;
}

}  // namespace

ServiceConfig ParseServiceConfig(std::string_view text, const std::string& origin, const std::string& baseFolder) {
  return Parse(text, origin, [&baseFolder](const std::string& name, std::string& shown) {
    const std::wstring wide = platform::FromUtf8(name);
    // A relative name is joined to baseFolder and shown becomes that joined path; an absolute name
    // is read as written. Either way the read is capped at kMaximumFileSize.
    if (!platform::IsAbsolutePath(wide)) shown = platform::ToUtf8(platform::JoinPath(platform::FromUtf8(baseFolder), wide));
    return platform::ReadWholeFile(shown, kMaximumFileSize);
  });
}

ServiceConfig ParseBuiltInServiceConfig() {
  // Names are looked up in the compiled-in table; shown stays as the name, and the found view is
  // copied into the returned string.
  return Parse(BuiltInServiceConfigText(), "(built in)", [](const std::string& name, std::string&) {
    const auto text = BuiltInTrustFile(name);
    return text ? std::optional<std::string>(*text) : std::nullopt;
  });
}

ServiceConfig LoadServiceConfig() {
  const auto named = platform::TestHookValue(platform::TestHook::ServiceConfig);
  // An unset or empty hook value selects the compiled-in text.
  if (!named || named->empty()) return ParseBuiltInServiceConfig();
  const std::string path = *named;
  const auto text = platform::ReadWholeFile(path, kMaximumFileSize);
  // GetLastError is read right after the failed read so the reason describes it; the message names
  // both the path and the hook.
  if (!text) {
    throw ServiceConfigError("service configuration " + path + " (" +
                             std::string(platform::TestHookName(platform::TestHook::ServiceConfig)) +
                             ") cannot be read: " + ReadProblem(platform::GetLastError()));
  }
  // Relative trust file names in that file resolve against the folder of path.
  return ParseServiceConfig(*text, path, FolderOf(path));
}

}  // namespace app
