/*
 * Rebuilds this process's command line from /proc/self/cmdline, where each argument ends in a NUL,
 * and joins the arguments into one line by the Windows rules.
 */
#include <fstream>
#include <iterator>

#include "platform/command_line.h"
#include "platform/text.h"

namespace platform {

std::wstring ProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::wstring> arguments;
  // The trailing NUL ends the loop without an empty last argument, a last argument without a NUL
  // is read to the end, and an empty file gives no arguments.
  for (std::size_t start = 0; start < raw.size();) {
    const std::size_t end = raw.find('\0', start);
    arguments.push_back(FromUtf8(raw.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return JoinCommandLine(arguments);
}

}  // namespace platform
