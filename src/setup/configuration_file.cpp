/*
 * Reads the setup configuration as lines through one size-limited read, then either checks its
 * integrity or turns it into a key map. The check hashes every line but Hash= lines, each ended by
 * LF, so CRLF and LF copies, with or without a final line break, hash alike. ReadIntegerKey then
 * reads one value of the map as a strict decimal.
 */
#include "setup/configuration_file.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "platform/file.h"
#include "platform/md5.h"

namespace setup {
namespace {

// Reads the lines of a file with the carriage returns at their ends removed;
// a final line break yields a last, empty line. Nothing when the file cannot
// be read to its end.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  const auto text = platform::ReadWholeFile(path, kMaximumConfigurationSize);
  if (!text) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text->find('\n', start);
    std::string line = text->substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // For a\r\nb\n the lines are a, b and an empty one.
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

bool CheckConfigurationIntegrity(const std::string& path) {
  const auto lines = ReadLines(path);
  if (!lines) return false;
  std::optional<std::string> expected;
  std::string hashed;
  for (const std::string& line : *lines) {
    // The prefix is compared ignoring ASCII case; with several Hash= lines the last one counts,
    // and none of them is hashed.
    if (StartsWithNoCase(line, "Hash=")) {
      expected = line.substr(5);
    } else {
      hashed += line + "\n";
    }
  }
  // Both a\nb\nHash=x\n and a\nb\nHash=x end up hashing a\nb\n followed by one more LF.
  if (hashed.size() >= 2 && hashed.compare(hashed.size() - 2, 2, "\n\n") == 0) hashed.pop_back();
  hashed += "\n";
  return expected && platform::Md5Hex(hashed) == *expected;
}

std::optional<SetupConfiguration> ParseConfigurationFile(const std::string& path) {
  const auto lines = ReadLines(path);
  if (!lines) return std::nullopt;
  SetupConfiguration config;
  for (const std::string& line : *lines) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t equals = line.find('=');
    // Keys lose leading blanks only; the value keeps everything after the first =, and a repeated
    // key keeps its last value.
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
  // A leading + is skipped only when more text follows, so +42 gives 42 while a lone + fails;
  // trailing blanks or an out-of-range value also give nothing.
  const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size() || begin == end) return std::nullopt;
  return value;
}

}  // namespace setup
