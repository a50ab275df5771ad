/*
 * Reads the process table from /proc as pid and parent pairs, and finds a process that appeared
 * between two such snapshots and runs a given executable. A caller takes one snapshot with
 * EnumerateProcesses before starting something and another after; FindNewProcess compares the two
 * and resolves each new entry's executable through ProcessImagePath.
 */
#include "launch/process_snapshot.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/text.h"

namespace launch {

std::vector<ProcessEntry> EnumerateProcesses() {
  std::vector<ProcessEntry> entries;
  DIR* proc = ::opendir("/proc");
  if (!proc) return entries;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that parse completely as a positive decimal number are processes; "self" or
    // "12ab" leave end short of the terminator and are skipped.
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name in parentheses may hold blanks; the fields follow the last ')'.
    const auto close = line.rfind(')');
    // In "42 (my app) S 1 ...", close+2 is the state letter and close+4 is where the parent pid
    // starts, here 1.
    if (close == std::string::npos || close + 4 > line.size()) continue;
    const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
    entries.push_back({static_cast<pid_t>(pid), static_cast<pid_t>(parent)});
  }
  ::closedir(proc);
  return entries;
}

std::wstring ProcessImagePath(pid_t pid) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  // readlink writes no terminator, and a result that fills the whole buffer may be cut short, so
  // both it and a failure give an empty path.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return platform::FromUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
}

pid_t FindNewProcess(const std::vector<ProcessEntry>& before, const std::vector<ProcessEntry>& after,
                     const std::wstring& path) {
  for (const ProcessEntry& candidate : after) {
    bool existed = false;
    for (const ProcessEntry& old : before) {
      // A reused pid with a different parent counts as new.
      existed = existed || (old.pid == candidate.pid && old.parentPid == candidate.parentPid);
    }
    // Letter case is ignored on both sides; an unreadable executable gives an empty path, which
    // matches only an empty `path`.
    if (!existed && platform::ToLower(ProcessImagePath(candidate.pid)) == platform::ToLower(path)) {
      return candidate.pid;
    }
  }
  return 0;
}

}  // namespace launch
