/*
 * Sends an error report: SendReportWithZipName packs the files with CreateArchive and passes the
 * archive's path to UploadLogs. UploadLogs reads the whole archive into memory, up to
 * kMaximumArchiveSize, and PUTs it to the server's store_log path with an X-Filename header. A 200
 * answer's body becomes the result URL. Only after a successful upload are the sent files and the
 * archive deleted, so a failed upload leaves everything for a later report. Each step and each
 * failure goes to the report log.
 */
#include "diag/report_upload.h"

#include <chrono>

#include "diag/report_archive.h"
#include "diag/report_log.h"
#include "net/win_http_client.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace diag {
namespace {

// The archive, read whole; nothing (last error set) when it cannot be read
// or is larger than an upload may be.
std::optional<std::string> ReadArchive(const platform::File& file, std::uint64_t size) {
  // Checked before any read, so the string is never sized past the limit; the memory error is set
  // so that the caller's log line shows a code, as it would for a failed read.
  if (size > kMaximumArchiveSize) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return std::nullopt;
  }
  std::string content;
  // An empty file skips the read and yields an empty string, so a zero-byte archive is uploaded
  // with an empty body.
  if (size != 0 && !file.ReadAt(0, static_cast<std::size_t>(size), content)) return std::nullopt;
  return content;
}

// The part after the last separator of either system.
std::wstring FileNameOf(const std::wstring& path) {
  // For example "C:\reports\diag.zip" and "/tmp/diag.zip" both give "diag.zip"; a path with no
  // separator is returned whole.
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool UploadLogs(const std::wstring& proxy, const std::wstring& archivePath, std::wstring& resultUrl,
                const ReportServer& server) {
  const auto log = ReportLog();
  log->Write(L"UploadLogs: filePath [%s], proxy [%s].", archivePath, proxy);
  platform::File file = platform::OpenFile(platform::ToUtf8(archivePath), platform::kOpenRead);
  if (!file.valid()) {
    log->Write(L"CreateFile failed with error [%d].", platform::GetLastError());
    return false;
  }
  const auto info = file.Info();
  const std::uint64_t size = info ? info->size : 0;
  log->Write(L"File size is [%d].", static_cast<std::uint32_t>(size));
  const auto body = ReadArchive(file, size);
  if (!body) {
    log->Write(L"ReadFile failed with error code [%d].", platform::GetLastError());
    return false;
  }
  // The file can be closed before the transfer, since the body already holds its whole content.
  file.Close();

  net::WinHttpClient client(server.logCollection, proxy, /*checkServerCertificate=*/false, server.trust);
  client.SetLimits(kUploadLimits);
  // Only the file name is sent, not the local directory.
  const std::wstring header = L"X-Filename: " + FileNameOf(archivePath);
  log->Write(L"Header is [%s].", header);
  if (!client.Request(L"store_log", L"PUT", header.c_str(), body->data(), static_cast<std::uint32_t>(body->size()),
                      0)) {
    log->Write(L"SendRequest failed with error [%s].", client.ErrorText());
    return false;
  }
  // Any other status, including other 2xx codes, counts as a failure.
  if (client.StatusCode() != 200) {
    log->Write(L"StatusCode [%d] check failed with error [%s].", client.StatusCode(), client.ErrorText());
    return false;
  }
  std::string answer;
  if (!client.ReadResponse(answer)) {
    log->Write(L"ReadResponce failed with error [%s].", client.ErrorText());
    return false;
  }
  // The answer's bytes are read as text in the system code page, not as UTF-8.
  resultUrl = platform::FromSystemCodePage(answer);
  log->Write(L"ResultUrl is [%s].", resultUrl);
  return true;
}

bool SendReportWithZipName(const std::wstring& proxy, const std::wstring& archiveName, std::wstring& resultUrl,
                           const ReportServer& server) {
  const auto log = ReportLog();
  log->Write(L"SendReportWithZipName: zipName [%s], proxy [%s].", archiveName, proxy);
  const ReportArchive archive = CreateArchive(archiveName);
  const std::wstring& path = archive.path;
  log->Write(L"CreateArchive returned zipPath [%s].", path);
  // An empty path means no archive was made; nothing is uploaded or deleted.
  if (path.empty()) return false;
  const bool ok = UploadLogs(proxy, path, resultUrl, server);
  log->Write(L"UploadLogs returned [%s].", ok ? L"TRUE" : L"FALSE");
  if (ok) {
    // Only now that the server has them: until then the files are all
    // there is, and a failed upload leaves them for the next report.
    DeleteSentFiles(archive);
    // The archive goes last, after the files it holds; whether it was removed is only logged and
    // does not change the result.
    const bool removed = platform::RemoveFile(platform::ToUtf8(path));
    log->Write(L"DeleteFile returned [%d] (error [%d]).", removed ? 1 : 0, removed ? 0u : platform::GetLastError());
  }
  return ok;
}

}  // namespace diag
