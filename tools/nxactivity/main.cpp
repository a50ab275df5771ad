// nxactivity: writes or reads an activity file with Boost.Serialization, the
// library the Linux build keeps the file with, so that tests can hand the
// Windows program a file Boost wrote and check what it wrote in return.
//
//   nxactivity write FILE ITEM...    ITEM: NAME:COUNT (a counter),
//                                    NAME=TEXT (a text), NAME (a flag)
//   nxactivity read FILE             prints the items in the same forms,
//                                    one per line, in name order
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file.h"
#include "telemetry/activity_store.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: nxactivity write FILE [NAME:COUNT | NAME=TEXT | NAME]... | nxactivity read FILE\n");
  return 2;
}

core_utils::activity_item Parse(const std::string& text) {
  core_utils::activity_item item;
  if (const auto eq = text.find('='); eq != std::string::npos) {
    item = {text.substr(0, eq), core_utils::Text, 0, text.substr(eq + 1)};
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    // Counts are written as given, also past the 32-bit signed limit (they wrap, as in a file).
    const auto count = static_cast<std::int32_t>(std::strtoll(text.c_str() + colon + 1, nullptr, 10));
    item = {text.substr(0, colon), core_utils::Counter, count, ""};
  } else {
    item = {text, core_utils::Flag, 0, ""};
  }
  return item;
}

std::string Show(const core_utils::activity_item& item) {
  switch (item.type) {
    case core_utils::Text:
      return item.name + "=" + item.value;
    case core_utils::Counter:
      return item.name + ":" + std::to_string(item.count);
    case core_utils::Flag:
      return item.name;
    default:
      return item.name + "?type=" + std::to_string(item.type);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string path = argv[2];
  if (command == "write") {
    core_utils::telemetry_chunk chunk;
    for (int i = 3; i < argc; ++i) chunk.Adopt({Parse(argv[i])});
    if (!platform::ReplaceFileAtomically(path, telemetry::WriteChunk(chunk), 0644)) {
      std::fprintf(stderr, "nxactivity: %s cannot be written\n", path.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "read") {
    const auto text = platform::ReadWholeFile(path, std::size_t{1} << 30);
    if (!text) {
      std::fprintf(stderr, "nxactivity: %s cannot be read\n", path.c_str());
      return 1;
    }
    for (const core_utils::activity_item& item : telemetry::ReadChunk(*text).List()) {
      std::printf("%s\n", Show(item).c_str());
    }
    return 0;
  }
  return Usage();
}
