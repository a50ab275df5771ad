#include "diag/report_archive.h"

#include <algorithm>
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

enum class Packed { Added, Empty, Refused };

// Adds one file as an entry. A file that is not a regular file, is larger
// than a report may carry, or cannot be read is refused with a report-log
// line; it is not sent and so must not be deleted either. Throws
// ZipArchiveException.
Packed Pack(ZipArchive& archive, const std::string& prefix, const CollectedFile& file) {
  const std::string path = platform::ToUtf8(file.path);
  const auto info = platform::StatPath(path, /*followLinks=*/false);
  if (!info) return Packed::Refused;
  if (!info->regular) {
    ReportLog()->Write(L"Skipped [%s]: not a regular file.", file.path);
    return Packed::Refused;
  }
  if (info->size > kMaximumReportFileSize) {
    ReportLog()->Write(L"Skipped [%s]: larger than %d MiB.", file.path, static_cast<int>(kMaximumReportFileSize >> 20));
    return Packed::Refused;
  }
  const auto content = platform::ReadWholeFile(path, kMaximumReportFileSize);
  if (!content) return Packed::Refused;
  if (content->empty()) return Packed::Empty;
  archive.AddFile(prefix + platform::ToUtf8(file.name), content->data(), static_cast<std::uint32_t>(content->size()));
  return Packed::Added;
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
  const std::string prefix = platform::ToUtf8(archiveName) + "\\";
  std::vector<Packed> packed;
  try {
    ZipArchive archive(path);
    for (const CollectedFile& file : files) packed.push_back(Pack(archive, prefix, file));
  } catch (const std::exception&) {
    return {};  // the archive is closed and nothing is deleted
  }
  if (std::find(packed.begin(), packed.end(), Packed::Added) == packed.end()) return {};
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].deleteAfterArchiving && packed[i] != Packed::Refused) {
      platform::RemoveFileUnlessInUse(platform::ToUtf8(files[i].path));
    }
  }
  return path;
}

}  // namespace diag
