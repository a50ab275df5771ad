#include "diag/report_archive.h"

#include <memory>
#include <optional>

#include "diag/log_directory.h"
#include "diag/report_log.h"
#include "diag/zip_archive.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "sys/registry.h"

namespace diag {
namespace {

constexpr const wchar_t* kKeptLogs[] = {L"NebrixDiskInstaller.log", L"report.log"};

bool IsReportFile(const std::wstring& name) {
  if (name == L"desc.txt" || name == L"~uid" || name == L"~state2") return true;
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring extension = name.substr(dot);
  return extension == L".dmp" || extension == L".log" || extension == L".gz";
}

std::wstring SyncFolder() {
  std::wstring root;
  if (!sys::GetStringValue(sys::GetProductKeyPath(), L"RootFodler", root, sys::HKCU) || root.empty()) return {};
  return platform::WithTrailingSeparator(platform::JoinPath(root, L".sync"));
}

// What one report may still take.
struct Room {
  std::size_t entries = kMaximumReportEntries;
  std::uint64_t bytes = kMaximumReportData;
  bool fullSaid = false;
};

enum class Outcome { Added, Empty, Refused };

struct PackResult {
  Outcome outcome = Outcome::Refused;
  platform::FileInfo info;
};

// Adds one file as an entry. A file that is not a regular file, is larger
// than a report may carry, does not fit into this report or cannot be read
// is refused with a report-log line; it is not sent and so must not be
// deleted either. Throws ZipArchiveException.
PackResult Pack(ZipArchive& archive, const std::string& prefix, const CollectedFile& file, Room& room) {
  const std::string path = platform::ToUtf8(file.path);
  const auto info = platform::StatPath(path, /*followLinks=*/false);
  if (!info) return {};
  if (!info->regular) {
    ReportLog()->Write(L"Skipped [%s]: not a regular file.", file.path);
    return {};
  }
  if (info->size > kMaximumReportFileSize) {
    ReportLog()->Write(L"Skipped [%s]: larger than %d MiB.", file.path, static_cast<int>(kMaximumReportFileSize >> 20));
    return {};
  }
  if (info->size != 0 && (room.entries == 0 || info->size > room.bytes)) {
    if (!room.fullSaid) ReportLog()->Write(L"The report is full: [%s] and what follows stay for the next one.", file.path);
    room.fullSaid = true;
    return {};
  }
  const auto content = platform::ReadWholeFile(path, kMaximumReportFileSize);
  if (!content) return {};
  if (content->empty()) return {Outcome::Empty, *info};
  if (content->size() > room.bytes) return {};  // it grew since it was measured
  archive.AddFile(prefix + platform::ToSystemCodePage(file.name), content->data(),
                  static_cast<std::uint32_t>(content->size()));
  room.entries -= 1;
  room.bytes -= content->size();
  platform::FileInfo packed = *info;
  packed.size = content->size();
  return {Outcome::Added, packed};
}

}  // namespace

// The name must not leave the log directory, nor carry line breaks into the
// upload's header, nor be collected by a later report as a file of its own,
// also once Windows dropped its trailing dots and blanks ("y.dmp " is
// "y.dmp" there).
bool IsArchiveName(const std::wstring& name) {
  if (name.empty() || name.back() == L'.' || name.back() == L' ' || IsReportFile(name)) return false;
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

void CollectFiles(const std::wstring& folder, bool deleteAfterArchiving, std::vector<CollectedFile>& files) {
  const auto names = platform::ListDirectory(platform::ToUtf8(folder));
  if (!names) return;
  for (const std::string& utf8 : *names) {
    const std::wstring name = platform::FromUtf8(utf8);
    if (!IsReportFile(name)) continue;
    bool remove = deleteAfterArchiving;
    for (const wchar_t* kept : kKeptLogs) remove = remove && name != kept;
    files.push_back({folder + name, name, remove});
  }
}

void RemoveAbandonedDumpParts(const std::wstring& folder) {
  const auto names = platform::ListDirectory(platform::ToUtf8(folder));
  if (!names) return;
  constexpr std::string_view kPart = ".dmp.part";
  for (const std::string& name : *names) {
    if (name.size() <= kPart.size() || name.compare(name.size() - kPart.size(), kPart.size(), kPart) != 0) continue;
    const std::string path = platform::ToUtf8(folder) + name;
    // A writer holds its part open and marked (Windows: shared with nobody).
    platform::File part = platform::OpenFile(path, platform::kOpenRead | platform::kOpenWrite | platform::kOpenNoFollow |
                                                       platform::kOpenRegularOnly);
    if (!part.valid() || !part.TryLockExclusive()) continue;
    part.Close();
    platform::RemoveFile(path);
  }
}

ReportArchive CreateArchive(const std::wstring& archiveName) {
  std::vector<CollectedFile> files;
  const std::wstring logDirectory = GetLogDirectory();
  if (!logDirectory.empty()) RemoveAbandonedDumpParts(logDirectory);
  if (!logDirectory.empty()) CollectFiles(logDirectory, true, files);
  if (const std::wstring sync = SyncFolder(); !sync.empty()) CollectFiles(sync, false, files);
  if (files.empty() || logDirectory.empty() || archiveName.empty()) return {};
  if (!IsArchiveName(archiveName)) {
    ReportLog()->Write(L"The archive name [%s] is not a file name.", archiveName);
    return {};
  }

  ReportArchive report;
  const std::wstring path = logDirectory + archiveName;
  // Entry names in the system's code page, as zip tools on it read them.
  const std::string prefix = platform::ToSystemCodePage(archiveName) + "\\";
  bool created = false, added = false;
  try {
    ZipArchive archive(path);
    created = true;
    Room room;
    for (const CollectedFile& file : files) {
      const PackResult packed = Pack(archive, prefix, file, room);
      added = added || packed.outcome == Outcome::Added;
      if (file.deleteAfterArchiving && packed.outcome != Outcome::Refused) {
        report.sent.push_back({file.path, packed.info.size, packed.info.device, packed.info.inode});
      }
    }
    archive.Close();
  } catch (const std::exception& e) {
    // Nothing is deleted; an archive that was begun is incomplete and goes.
    ReportLog()->Write(L"The archive [%s] could not be written: %S", path, e.what());
    if (created) platform::RemoveFile(platform::ToUtf8(path));
    return {};
  }
  if (!added) return {};  // the empty archive stays, as it always did
  report.path = path;
  return report;
}

void DeleteSentFiles(const ReportArchive& archive) {
  for (const ReportArchive::Packed& file : archive.sent) {
    const std::string path = platform::ToUtf8(file.path);
    // A file that grew (or was replaced) since it was packed holds what
    // the server has not seen.
    const auto now = platform::StatPath(path, /*followLinks=*/false);
    if (!now || now->size != file.size || now->device != file.device || now->inode != file.inode) continue;
    platform::RemoveFileUnlessInUse(path);
  }
}

}  // namespace diag
