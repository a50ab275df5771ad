// The resumable downloads of the setup engine: the configuration and the
// installer package, with Range resume and a validator per download.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "diag/setup_log.h"
#include "platform/text.h"
#include "setup/installer_launch.h"
#include "setup/setup_manager.h"
#include "telemetry/activity_store.h"

namespace setup {
namespace {

constexpr int kAttempts = 4;
constexpr std::uint32_t kQuickTimeoutMs = 3000;
constexpr std::uint32_t kNormalTimeoutMs = 30000;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Locks [0, length) of the file against other writers (advisory).
bool LockRange(int fd, std::uint64_t length, bool lock) {
  struct flock range {};
  range.l_type = lock ? F_WRLCK : F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = static_cast<off_t>(length);
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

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

}  // namespace

bool SetupManager::WaitGateAndCheck() {
  pauseGate_.Wait();
  return !IsCancelled();
}

void SetupManager::OnData(const std::uint8_t* data, std::size_t length) {
  pauseGate_.Wait();
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::write(outputFd_, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write the downloaded file");
    done += static_cast<std::size_t>(n);
  }
  bytesWritten_ += length;
  if (sink_ && !progressOff_ && contentLength_ != 0) {
    const double share = static_cast<double>(bytesWritten_) / static_cast<double>(contentLength_);
    sink_->OnProgress(static_cast<std::int32_t>(static_cast<std::uint32_t>(share * 65535.0)));
  }
}

// One request and its body into the open file. False counts as a failed
// attempt.
bool SetupManager::DownloadAttempt(const DownloadRequest& request, int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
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
    if (IsTestMode()) diag::Log(L"Error downloading file: %d", status);
    return false;
  }
  // A server that ignores the range, or answers another one, must not
  // splice foreign bytes into the file: start again from zero.
  const bool resumedHere = status == 206 && RangeStart(client->ResponseHeader("Content-Range")) ==
                                                static_cast<long long>(size);
  if (size > 0 && !resumedHere) {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
    if (status == 206) return false;  // a range we did not ask for: ask again
  }
  ::lseek(fd, 0, SEEK_END);
  bool locked = false;
  if (contentLength_ == 0) {
    try {
      contentLength_ = std::stoull(client->ResponseHeader("Content-Length"));
    } catch (const std::exception&) {
      contentLength_ = 0;
    }
    locked = contentLength_ != 0 && LockRange(fd, contentLength_, true);
  }
  outputFd_ = fd;
  bool complete = false;
  try {
    complete = client->ReadResponse(nullptr, this);
  } catch (const std::exception& e) {
    diag::Log(L"Download: %S", e.what());  // the file could not take the data: a failed attempt
  }
  outputFd_ = -1;
  if (locked) LockRange(fd, contentLength_, false);
  return complete;
}

bool SetupManager::Download(const DownloadRequest& request) {
  if (IsTestMode()) diag::Log(L"Downloading %s%s", request.server, request.path);
  bytesWritten_ = 0;
  contentLength_ = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    client_ = std::make_unique<net::WinHttpClient>(request.server, L"", true);
  }
  const std::string target = platform::ToUtf8(request.target);
  ::unlink(target.c_str());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!WaitGateAndCheck() || request.target.empty()) return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return false;
    const bool transferred = DownloadAttempt(request, fd);
    ::close(fd);
    if (!transferred) {
      if (request.quick) return false;
      continue;
    }
    if (!request.validator || request.validator(request.target)) return true;
    ::unlink(target.c_str());  // a bad package is fetched again from the start
  }
  return false;
}

// The test server in quick mode, then the production server.
bool SetupManager::DownloadFromServers(DownloadRequest request) {
  request.server = environment_.testServer;
  request.quick = true;
  if (Download(request)) return true;
  pauseGate_.Wait();
  if (IsCancelled()) return false;
  request.server = environment_.productionServer;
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
  const std::int64_t started = NowMs();
  if (!params_.useLocalInstaller) {
    if (sink_) sink_->OnStateChanged(ui::ISetupEvents::Downloading);
    telemetry::CountEvent(28361);
    DownloadRequest request;
    request.path = InstallerServerPath();
    request.target = installerPath_;
    request.headers = BuildUserAgent(params_.installationId);
    request.validator = environment_.validator;
    if (!DownloadFromServers(request)) {
      if (!IsCancelled() && sink_) sink_->OnError(ui::ISetupEvents::DownloadFailed);
      return false;
    }
  }
  if (!IsCancelled()) telemetry::CountEvent(DurationActivity(started, NowMs()));
  return true;
}

}  // namespace setup
