/*
 * Reads a zip archive by running an external Python script and parsing its output, one entry per
 * line. Each line holds whitespace-separated fields: a hex-encoded name, the central and local
 * dates and times, flags, method and hex-encoded data. Hex keeps names and contents that contain
 * spaces, newlines or arbitrary bytes within one field.
 */
#include "support/zip_reader.h"

#include <sstream>

#include "support/run_program.h"

namespace testing_support {
namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Two hex digits make one byte, e.g. "4142" gives "AB"; a trailing odd digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

}  // namespace

ZipContents ReadZip(const std::string& path) {
  const ProgramResult result = RunProgram("/usr/bin/python3", {NEBRIX_ZIPREAD_SCRIPT, path});
  ZipContents contents;
  // Entries are still parsed when the script fails, so callers check valid before trusting them.
  contents.valid = result.exitCode == 0;
  contents.error = result.err;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ZipEntry entry;
    std::string name, data;
    fields >> name >> entry.centralDate >> entry.centralTime >> entry.localDate >> entry.localTime >> entry.flags >>
        entry.method >> data;
    entry.name = FromHex(name);
    entry.data = FromHex(data);
    contents.entries.push_back(entry);
  }
  return contents;
}

}  // namespace testing_support
