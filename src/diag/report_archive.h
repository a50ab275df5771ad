// Packing an error report: the logs and crash dumps of the setup and the
// client's own logs, collected into one zip archive in the log directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace diag {

struct CollectedFile {
  std::wstring path;
  std::wstring name;
  bool deleteAfterArchiving = false;
};

// A file larger than this is left out of the report (with a report-log line).
inline constexpr std::uint64_t kMaximumReportFileSize = 256ull << 20;

// Appends the report files of `folder` (ending in '/'): extensions ".dmp",
// ".log", ".gz" (case-sensitive) and the names "desc.txt", "~uid",
// "~state2", in the order the folder lists them. With `deleteAfterArchiving`
// every one is marked for deletion except "NebrixDiskInstaller.log" and
// "report.log". Subfolders are not searched.
void CollectFiles(const std::wstring& folder, bool deleteAfterArchiving, std::vector<CollectedFile>& files);

// Packs the files of the log directory and of the client's ".sync" folder
// into "<log directory><archiveName>", each non-empty regular file as the
// entry "<archiveName>\<file name>"; files that are not regular, too large
// or unreadable are left out (and kept). When an entry was added, deletes
// the files marked for it that were packed or empty (files in use stay)
// and returns the archive's path; otherwise returns empty. An archive name
// that is not a plain file name gives empty too.
std::wstring CreateArchive(const std::wstring& archiveName);

}  // namespace diag
