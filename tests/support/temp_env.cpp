// The sandbox's file helpers, the same on both systems.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/path.h"
#include "support/temp_env.h"

namespace testing_support {

// Only the part after root_ has its slashes replaced; root_ is kept as given. Example on Windows:
// root "C:\t" with "a/b" gives "C:\t\a\b".
std::string TempEnv::Path(const std::string& relative) const {
  const char separator = static_cast<char>(platform::PathSeparator());
  std::string path = root_ + separator + relative;
  for (std::size_t i = root_.size(); i < path.size(); ++i) {
    if (path[i] == '/') path[i] = separator;
  }
  return path;
}

void WriteFile(const std::string& path, const std::string& content) {
  // Missing parent folders are created first, and an existing file is truncated.
  std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  // A missing or unreadable file yields an empty string rather than an exception.
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // An error while checking gives false instead of throwing.
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

}  // namespace testing_support
