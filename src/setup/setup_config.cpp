/*
 * Gathers what the setup needs before downloading: the installer build and server paths, the
 * User-Agent header, test mode and the configuration file. ReadLines feeds both
 * CheckConfigurationIntegrity, which hashes every line but the Hash one, and
 * ParseConfigurationFile, whose map ReadIntegerKey reads. DecidePartnerOffer combines that map
 * with SecureRandom by default.
 */
#include "setup/setup_config.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "diag/setup_log.h"
#include "platform/known_folders.h"
#include "platform/md5.h"
#include "platform/text.h"
#include "sys/environment_probes.h"
#include "sys/registry.h"

namespace setup {
namespace {

constexpr std::uint32_t kTestUpdateType = 12062012;
constexpr wchar_t kFixedId[] = L"63A7BB0C3D9A2845C809DBC72D285EF4";

std::wstring DistFolder() { return UsesTestUpdateFolder() ? L"share/dist/test_update/" : L"share/dist/"; }

// Reads the lines of a file with the carriage returns at their ends removed;
// a final line break yields a last, empty line. Nothing when the file cannot
// be read to its end.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // Lines are split on LF, and every CR at a line's end is trimmed, so "A\r\nB\n" gives "A", "B"
    // and a last empty line.
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::wstring InstallerBaseName() {
  // The build follows the system: x64 on a 64-bit system (a 64-bit process,
  // or a 32-bit one under WOW64).
  static const bool system64 = sizeof(void*) == 8 || sys::IsWow64();
  return system64 ? L"NebrixDisk30Setup_x64" : L"NebrixDisk30Setup_x86";
}

bool UsesTestUpdateFolder() {
  std::uint32_t type = 0;
  return sys::GetDwordValue(sys::GetPermanentKeyPath(), L"UpdateType", type, sys::HKCU) && type == kTestUpdateType;
}

std::wstring ConfigurationServerPath() { return DistFolder() + L"NebrixDiskSetup.config"; }

std::wstring InstallerServerPath() { return DistFolder() + InstallerBaseName() + L".exe?root"; }

std::wstring BuildUserAgent(const std::wstring& installationId) {
  std::wstring agent = L"User-Agent: Nebrix.Disk {\"os\":\"windows\",\"vsn\":\"999.999.999.999\"";
  std::wstring channel;
  if (sys::GetTempUpdateChannel(channel)) agent += L",\"dstr\":\"" + channel + L"\"";
  agent += L",\"id\":\"" + (installationId.empty() ? std::wstring(kFixedId) : installationId) + L"\"}";
  return agent;
}

bool IsTestMode() {
  // Computed on the first call and cached for the process, so a marker file made later is not
  // seen.
  static const bool on = [] {
    const std::wstring home = platform::GetKnownFolderPath(platform::KnownFolder::Profile);
    struct stat st {};
    return !home.empty() && ::stat(platform::ToUtf8(home + L"/NebrixDisk.test_mode").c_str(), &st) == 0;
  }();
  return on;
}

bool CheckConfigurationIntegrity(const std::string& path) {
  const auto lines = ReadLines(path);
  if (!lines) return false;
  std::optional<std::string> expected;
  std::string hashed;
  for (const std::string& line : *lines) {
    if (StartsWithNoCase(line, "Hash=")) {
      // Each Hash line replaces the one before, so the last one decides, and none of them is
      // hashed.
      expected = line.substr(5);
    } else {
      hashed += line + "\n";
    }
  }
  // Example: "A=1\nB=2\nHash=h\n" gives lines A=1, B=2, Hash=h and an empty one, so hashed is
  // "A=1\nB=2\n\n". One LF is dropped here and one added back below. Without the final break,
  // hashed is "A=1\nB=2\n" and gets one LF, so both end equal.
  if (hashed.size() >= 2 && hashed.compare(hashed.size() - 2, 2, "\n\n") == 0) hashed.pop_back();
  hashed += "\n";
  // The comparison is exact, so an upper-case digest fails.
  return expected && platform::Md5Hex(hashed) == *expected;
}

std::optional<SetupConfiguration> ParseConfigurationFile(const std::string& path) {
  const auto lines = ReadLines(path);
  if (!lines) return std::nullopt;
  SetupConfiguration config;
  for (const std::string& line : *lines) {
    const std::size_t first = line.find_first_not_of(" \t");
    // Blank lines, and lines whose first non-blank character is #, are skipped.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t equals = line.find('=');
    // A line needs a non-empty key before its first '='. The key keeps its trailing blanks, the
    // value keeps everything after the '=', and a repeated key keeps its last value.
    if (equals == std::string::npos || equals == first) continue;
    config[line.substr(first, equals - first)] = line.substr(equals + 1);
  }
  return config;
}

std::optional<std::int64_t> ReadIntegerKey(const SetupConfiguration& config, const std::string& key) {
  const auto it = config.find(key);
  if (it == config.end()) return std::nullopt;
  // The whole value must be the number.
  const std::string& text = it->second;
  std::int64_t value = 0;
  // A leading '+' is skipped only when something follows it, so "+" alone fails in from_chars.
  // Overflow, trailing text such as "12abc" and an empty value also give nothing.
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size() || begin == end) return std::nullopt;
  return value;
}

std::uint32_t SecureRandom() {
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  // Any failed or short getrandom call falls back to the seconds clock.
  return static_cast<std::uint32_t>(std::time(nullptr));
}

std::int32_t DecidePartnerOffer(const SetupConfiguration& config, std::int32_t mode,
                                const std::function<std::uint32_t()>& random) {
  std::int64_t ratio = ReadIntegerKey(config, "BrowserManagerRatio").value_or(0);
  ratio = std::clamp<std::int64_t>(ratio, 0, 100);
  // Bits 1 and 2 are set whatever mode brought in. Bit 4 is then set or cleared, so mode 6 with no
  // ratio gives 3.
  mode |= 3;
  const bool offered = ratio == 100 || (ratio != 0 && random() % 100 < ratio);
  mode = offered ? (mode | 4) : (mode & ~4);
  if (IsTestMode()) {
    diag::Log(L"Partner products: %s", offered ? L"Browser and Zizizoz izivive" : L"Browser");
  }
  return mode;
}

}  // namespace setup
