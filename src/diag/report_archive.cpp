#include "diag/report_archive.h"

#include <memory>

#include "diag/log_directory.h"
#include "diag/report_log.h"
#include "diag/zip_archive.h"
#include "platform/file.h"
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

// The name comes from a command line: it must not leave the log directory
// nor carry line breaks into the upload's header.
bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c == L'/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::wstring SyncFolder() {
  std::wstring root;
  if (!sys::GetStringValue(sys::GetProductKeyPath(), L"RootFodler", root, sys::HKCU) || root.empty()) return {};
  if (root.back() != L'/') root += L'/';
  return root + L".sync/";
}

// The whole file when it is a regular file of a size worth sending; nothing
// (with a report-log line for the refusals) otherwise.
std::optional<std::string> ReadReportFile(const CollectedFile& file) {
  const std::string path = platform::ToUtf8(file.path);
  const auto info = platform::StatPath(path, /*followLinks=*/false);
  if (!info) return std::nullopt;
  if (!info->regular) {
    ReportLog()->Write(L"Skipped [%s]: not a regular file.", file.path);
    return std::nullopt;
  }
  if (info->size > kMaximumReportFileSize) {
    ReportLog()->Write(L"Skipped [%s]: larger than %d MiB.", file.path, static_cast<int>(kMaximumReportFileSize >> 20));
    return std::nullopt;
  }
  return platform::ReadWholeFile(path, kMaximumReportFileSize);
}

// Adds the non-empty files; whether any entry was added. Throws
// ZipArchiveException.
bool AddEntries(ZipArchive& archive, const std::wstring& archiveName, const std::vector<CollectedFile>& files) {
  bool added = false;
  const std::string prefix = platform::ToUtf8(archiveName) + "\\";
  for (const CollectedFile& file : files) {
    const auto content = ReadReportFile(file);
    if (!content || content->empty()) continue;
    archive.AddFile(prefix + platform::ToUtf8(file.name), content->data(), static_cast<std::uint32_t>(content->size()));
    added = true;
  }
  return added;
}

}  // namespace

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

std::wstring CreateArchive(const std::wstring& archiveName) {
  std::vector<CollectedFile> files;
  const std::wstring logDirectory = GetLogDirectory();
  if (!logDirectory.empty()) CollectFiles(logDirectory, true, files);
  if (const std::wstring sync = SyncFolder(); !sync.empty()) CollectFiles(sync, false, files);
  if (files.empty() || logDirectory.empty() || archiveName.empty()) return {};
  if (!IsPlainFileName(archiveName)) {
    ReportLog()->Write(L"The archive name [%s] is not a file name.", archiveName);
    return {};
  }

  const std::wstring path = logDirectory + archiveName;
  bool added = false;
  try {
    ZipArchive archive(path);
    added = AddEntries(archive, archiveName, files);
  } catch (const std::exception&) {
    return {};  // the archive is closed and nothing is deleted
  }
  if (!added) return {};
  for (const CollectedFile& file : files) {
    if (file.deleteAfterArchiving) platform::RemoveFileUnlessInUse(platform::ToUtf8(file.path));
  }
  return path;
}

}  // namespace diag
