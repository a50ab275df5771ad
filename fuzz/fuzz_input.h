// Small helpers for the fuzz harnesses: an input as text, split into parts,
// or written to a scratch file for the readers that take a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzz {

inline std::string AsText(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at each zero byte (so one input carries several values).
inline std::vector<std::string> Parts(const std::string& text, std::size_t wanted) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < wanted) {
    const std::size_t end = text.find('\0', start);
    if (end == std::string::npos) break;
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(start <= text.size() ? text.substr(start) : std::string());
  while (parts.size() < wanted) parts.emplace_back();
  return parts;
}

// A file of this process holding the input; overwritten for every input.
inline std::string ScratchFile(const std::string& content) {
  static const std::string path = "/tmp/nebrix-fuzz-" + std::to_string(::getpid());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return path;
}

// Writes `content` to `path` (replaced).
inline void WriteTo(const std::string& path, const std::string& content) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
}

// A folder of this process, ending in '/'.
inline std::string ScratchFolder() {
  static const std::string path = [] {
    const std::string folder = "/tmp/nebrix-fuzz-folder-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);
    return folder;
  }();
  return path;
}

}  // namespace fuzz
