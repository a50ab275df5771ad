// Sending an error report: the archive packed and uploaded with one PUT to
// the service's log collection, every step written to the report log.
#pragma once

#include <memory>
#include <string>

#include "net/server_trust.h"

namespace diag {

// Where reports go: an https server root ending in "/", and the roots its
// certificate chain is checked against (no key is pinned for it).
struct ReportServer {
  std::wstring logCollection;
  std::shared_ptr<const net::ServerTrust> trust;
};

// The upload reads the whole archive into memory; a larger one fails.
inline constexpr std::uint64_t kMaximumArchiveSize = 512ull << 20;

// PUTs the archive at `archivePath` to "<logCollection>store_log" with the
// header "X-Filename: <file name>". True on status 200 with a readable
// body, which becomes `resultUrl`.
bool UploadLogs(const std::wstring& proxy, const std::wstring& archivePath, std::wstring& resultUrl,
                const ReportServer& server);

// Packs (CreateArchive), uploads, and deletes the archive after a
// successful upload. Whether the upload succeeded.
bool SendReportWithZipName(const std::wstring& proxy, const std::wstring& archiveName, std::wstring& resultUrl,
                           const ReportServer& server);

}  // namespace diag
