// The resumable downloads of the setup engine: the configuration and the
// installer package, with Range resume and a validator per download.
#include <string>

#include "diag/setup_log.h"
#include "platform/file.h"
#include "platform/text.h"
#include "setup/download_file.h"
#include "setup/installer_launch.h"
#include "setup/server_paths.h"
#include "setup/setup_manager.h"
#include "sys/test_mode.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace setup {
namespace {

constexpr int kAttempts = 4;
constexpr std::uint32_t kQuickTimeoutMs = 3000;
constexpr std::uint32_t kNormalTimeoutMs = 30000;

// The first byte position of a "bytes N-M/T" Content-Range; -1 when unreadable.
long long RangeStart(const std::string& contentRange) {
  const auto at = contentRange.find("bytes ");
  if (at == std::string::npos) return -1;
  try {
    return std::stoll(contentRange.substr(at + 6));
  } catch (const std::exception&) {
    return -1;
  }
}

std::uint64_t ContentLength(const net::WinHttpClient& client) {
  try {
    return std::stoull(client.ResponseHeader("Content-Length"));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

bool SetupManager::WaitGateAndCheck() {
  pauseGate_.Wait();
  return !IsCancelled();
}

void SetupManager::OnData(const std::uint8_t* data, std::size_t length) {
  pauseGate_.Wait();
  output_->Append(data, length);
  if (sink_ && !progressOff_ && contentLength_ != 0) {
    const double share = static_cast<double>(output_->size()) / static_cast<double>(contentLength_);
    sink_->OnProgress(static_cast<std::int32_t>(static_cast<std::uint32_t>(share * 65535.0)));
  }
}

// One request and its body into the open file. False counts as a failed
// attempt.
bool SetupManager::DownloadAttempt(const DownloadRequest& request, DownloadFile& file) {
  const std::uint64_t size = file.size();
  std::wstring headers = request.headers;
  if (size > 0) headers += L"\nRange: bytes=" + std::to_wstring(size) + L"-";

  net::WinHttpClient* client = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    client = client_.get();
  }
  const bool answered = client->Request(request.path, L"GET", headers.c_str(), nullptr, 0,
                                        request.quick ? kQuickTimeoutMs : kNormalTimeoutMs);
  const std::uint32_t status = answered ? client->StatusCode() : 0;
  if (status != 200 && status != 206) {
    if (sys::IsTestMode()) diag::Log(L"Error downloading file: %d", status);
    return false;
  }
  // A server that ignores the range, or answers another one, must not
  // splice foreign bytes into the file: start again from zero.
  const bool resumedHere =
      status == 206 && RangeStart(client->ResponseHeader("Content-Range")) == static_cast<long long>(size);
  if (size > 0 && !resumedHere) {
    if (!file.Restart()) return false;
    if (status == 206) return false;  // a range we did not ask for: ask again
  }
  if (contentLength_ == 0) {
    contentLength_ = ContentLength(*client);
    file.LockLength(contentLength_);
  }
  output_ = &file;
  bool complete = false;
  try {
    complete = client->ReadResponse(nullptr, this);
  } catch (const std::exception& e) {
    diag::Log(L"Download: %S", e.what());  // the file could not take the data: a failed attempt
  }
  output_ = nullptr;
  return complete;
}

bool SetupManager::Download(const DownloadRequest& request) {
  if (sys::IsTestMode()) diag::Log(L"Downloading %s%s", request.server, request.path);
  contentLength_ = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    client_ = std::make_unique<net::WinHttpClient>(request.server, L"", true, options_.serverTrust);
  }
  const std::string target = platform::ToUtf8(request.target);
  platform::RemoveFile(target);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!WaitGateAndCheck() || request.target.empty()) return false;
    bool transferred = false;
    {
      DownloadFile file(target);
      if (!file.valid()) return false;
      transferred = DownloadAttempt(request, file);
    }
    if (!transferred) {
      if (request.quick) return false;
      continue;
    }
    if (!request.validator || request.validator(request.target)) return true;
    platform::RemoveFile(target);  // a bad package is fetched again from the start
  }
  return false;
}

// The test server in quick mode, then the production server.
bool SetupManager::DownloadFromServers(DownloadRequest request) {
  request.server = options_.testServer;
  request.quick = true;
  if (Download(request)) return true;
  pauseGate_.Wait();
  if (IsCancelled()) return false;
  request.server = options_.productionServer;
  request.quick = false;
  return Download(request);
}

bool SetupManager::DownloadConfiguration(const std::wstring& file) {
  if (sink_) sink_->OnStateChanged(ui::ISetupEvents::Downloading);
  progressOff_ = true;
  DownloadRequest request;
  request.path = ConfigurationServerPath();
  request.target = file;
  request.headers = BuildUserAgent(params_.installationId);
  request.validator = [](const std::wstring& path) { return CheckConfigurationIntegrity(platform::ToUtf8(path)); };
  const bool downloaded = DownloadFromServers(request);
  progressOff_ = false;
  return downloaded;
}

bool SetupManager::DownloadInstaller() {
  const std::int64_t started = env_.MonotonicMilliseconds();
  if (!params_.useLocalInstaller) {
    if (sink_) sink_->OnStateChanged(ui::ISetupEvents::Downloading);
    telemetry::CountEvent(telemetry::activity::kInstallerDownloadBegins);
    DownloadRequest request;
    request.path = InstallerServerPath();
    request.target = installerPath_;
    request.headers = BuildUserAgent(params_.installationId);
    request.validator = options_.validator;
    if (!DownloadFromServers(request)) {
      if (!IsCancelled() && sink_) sink_->OnError(ui::ISetupEvents::DownloadFailed);
      return false;
    }
  }
  if (!IsCancelled()) telemetry::CountEvent(DurationActivity(started, env_.MonotonicMilliseconds()));
  return true;
}

}  // namespace setup
