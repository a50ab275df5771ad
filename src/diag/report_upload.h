// Sending an error report: the archive packed and uploaded with one PUT to
// the service's log collection, every step written to the report log.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "net/server_trust.h"
#include "net/win_http_client.h"

namespace diag {

// Where reports go: an https server root ending in "/", and the roots its
// certificate chain is checked against (no key is pinned for it).
struct ReportServer {
  std::wstring logCollection;
  std::shared_ptr<const net::ServerTrust> trust;
};

// The upload reads the whole archive into memory; a larger one fails.
inline constexpr std::uint64_t kMaximumArchiveSize = 512ull << 20;

// An upload may take long on a slow line, as long as the server keeps
// taking the archive (at least 1 KiB/s over each 30 s, the inactivity
// time-out counted on what it acknowledges); once it has the whole
// archive, its answer must come within a minute, however it trickles.
inline const net::TransferLimits kUploadLimits = [] {
  net::TransferLimits limits;
  limits.headerDeadline = std::chrono::minutes(1);
  limits.answerWait = std::chrono::minutes(1);
  return limits;
}();

// PUTs the archive at `archivePath` to "<logCollection>store_log" with the
// header "X-Filename: <file name>". True on status 200 with a readable
// body, which becomes `resultUrl`.
bool UploadLogs(const std::wstring& proxy, const std::wstring& archivePath, std::wstring& resultUrl,
                const ReportServer& server);

// Packs (CreateArchive), uploads, and after a successful upload deletes
// the files sent (DeleteSentFiles) and the archive. Whether the upload
// succeeded.
bool SendReportWithZipName(const std::wstring& proxy, const std::wstring& archiveName, std::wstring& resultUrl,
                           const ReportServer& server);

}  // namespace diag
