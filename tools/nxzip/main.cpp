// nxzip: writes a zip archive with the program's own writer (minizip on
// Linux, the writer over zlib on Windows), for the tests that read it back
// with Python's zipfile and run one table of cases against both.
//
//   nxzip ARCHIVE [--close] [NAME FILE]...
//
// Each entry NAME (its bytes as given, UTF-8) holds the contents of FILE.
// With --close the archive is closed explicitly (Close), otherwise by the
// destructor. Prints "ok", or the exception ("ZipArchiveException:
// zipOpen failed.") and ends with 1; 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <vector>

#include "diag/zip_archive.h"
#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/text.h"

int main() {
  std::vector<std::wstring> arguments = platform::SplitCommandLine(platform::ProcessCommandLine());
  if (arguments.size() < 2) return 2;
  const std::wstring archivePath = arguments[1];
  std::size_t next = 2;
  const bool close = arguments.size() > next && arguments[next] == L"--close";
  if (close) ++next;
  if ((arguments.size() - next) % 2 != 0) return 2;
  try {
    diag::ZipArchive archive(archivePath);
    for (; next < arguments.size(); next += 2) {
      const auto data = platform::ReadWholeFile(platform::ToUtf8(arguments[next + 1]), 1u << 30);
      if (!data) {
        std::fprintf(stderr, "nxzip: cannot read %s\n", platform::ToUtf8(arguments[next + 1]).c_str());
        return 2;
      }
      archive.AddFile(platform::ToUtf8(arguments[next]), data->data(), static_cast<std::uint32_t>(data->size()));
    }
    if (close) archive.Close();
  } catch (const diag::ZipArchiveException& e) {
    std::printf("%s: %s\n", e.ClassName(), e.what());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
