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
// One report packs at most this many files and this much data (what an
// upload may carry, less room for the archive's own records); the rest
// stays for the next report.
inline constexpr std::size_t kMaximumReportEntries = 65'000;
inline constexpr std::uint64_t kMaximumReportData = 500ull << 20;

// Appends the report files of `folder` (ending in '/'): extensions ".dmp",
// ".log", ".gz" (case-sensitive) and the names "desc.txt", "~uid",
// "~state2", in the order the folder lists them. With `deleteAfterArchiving`
// every one is marked for deletion except "NebrixDiskInstaller.log" and
// "report.log". Subfolders are not searched.
void CollectFiles(const std::wstring& folder, bool deleteAfterArchiving, std::vector<CollectedFile>& files);

// Whether a name given for an archive (it comes from a command line) may
// be used: a plain file name (no separator of either system, no control
// character, not "." or ".."), not a name that later reports would collect.
bool IsArchiveName(const std::wstring& name);

// Removes the dumps of `folder` that were begun and never finished
// ("<name>.dmp.part" that no writer holds any more: a copy killed while it
// wrote); a part being written stays. Every report does this first.
void RemoveAbandonedDumpParts(const std::wstring& folder);

// A packed report: the archive, and the files marked for deletion that it
// holds (or that were empty), each as it was when packed.
struct ReportArchive {
  struct Packed {
    std::wstring path;
    std::uint64_t size = 0;
    std::uint64_t device = 0, inode = 0;
  };
  std::wstring path;  // empty: nothing was packed
  std::vector<Packed> sent;
};

// Packs the files of the log directory and of the client's ".sync" folder
// into a new file "<log directory><archiveName>", each non-empty regular
// file as the entry "<archiveName>\<file name>"; files that are not
// regular, too large, unreadable or beyond what one report carries are left
// out (and kept). Deletes nothing: the files go only once the server took
// them (DeleteSentFiles). The path is empty when no entry was added, when
// the name is not a plain file name that later reports would leave alone,
// when it is taken, or when the archive could not be written completely
// (the incomplete archive is removed then).
ReportArchive CreateArchive(const std::wstring& archiveName);

// After the server took the archive: deletes the files it holds that were
// marked for deletion, unless in use or changed since they were packed.
void DeleteSentFiles(const ReportArchive& archive);

}  // namespace diag
