// The resumable downloads of the setup engine: the configuration and the
// installer package, with Range resume and a validator per download.
#include <algorithm>
#include <string>

#include "diag_core/setup_log.h"
#include "platform/file.h"
#include "platform/private_folder.h"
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
  if (check_) check_->Update(data, length);
  if (sink_ && !progressOff_ && contentLength_ != 0) {
    // The file's own size: it restarts with the file, and a server that
    // sends more than it announced cannot push the bar past its end.
    const double share = std::min(1.0, static_cast<double>(output_->size()) / static_cast<double>(contentLength_));
    const auto progress = static_cast<std::int32_t>(share * 65535.0);
    if (progress != lastProgress_) sink_->OnProgress(progress);
    lastProgress_ = progress;
  }
}

// A fresh check, fed what the file holds already: the verdict is about the
// bytes on disk, whatever earlier attempts saw.
bool SetupManager::StartCheck(const DownloadRequest& request, DownloadFile& file) {
  check_ = request.packageCheck ? request.packageCheck() : nullptr;
  if (!check_) return true;
  return file.ReadBack([this](const std::uint8_t* data, std::size_t length) { check_->Update(data, length); });
}

// One request and its body into the open file.
SetupManager::Attempt SetupManager::DownloadAttempt(const DownloadRequest& request, DownloadFile& file) {
  const std::uint64_t size = file.size();
  // A file that holds the announced length already (the whole body came,
  // then the connection broke) needs no request: its check decides.
  if (size > 0 && size == contentLength_) return StartCheck(request, file) ? Attempt::Transferred : Attempt::BodyFailed;
  std::wstring headers = request.headers;
  if (size > 0) headers += L"\nRange: bytes=" + std::to_wstring(size) + L"-";

  net::WinHttpClient* client = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    client = client_;
  }
  // However many answers bring it, the file stays within its bound: each
  // body may bring only what is left of it.
  net::TransferLimits limits;
  limits.maximumBody = size < request.maximumBody ? request.maximumBody - size : 0;
  client->SetLimits(limits);
  const bool answered = client->Request(request.path, L"GET", headers.c_str(), nullptr, 0,
                                        request.quick ? kQuickTimeoutMs : kNormalTimeoutMs);
  const std::uint32_t status = answered ? client->StatusCode() : 0;
  // Nothing lies beyond the end of the file: it may be complete. Its
  // check decides, and a file that fails it is fetched again from zero.
  if (status == 416 && size > 0) return StartCheck(request, file) ? Attempt::Transferred : Attempt::BodyFailed;
  if (status != 200 && status != 206) {
    if (sys::IsTestMode()) diag::Log(L"Error downloading file: %d", status);
    return Attempt::NoAnswer;
  }
  // A server that ignores the range, or answers another one, must not
  // splice foreign bytes into the file: start again from zero.
  const bool resumedHere =
      status == 206 && RangeStart(client->ResponseHeader("Content-Range")) == static_cast<long long>(size);
  if (size > 0 && !resumedHere) {
    if (!file.Restart()) return Attempt::BodyFailed;
    if (status == 206) return Attempt::BodyFailed;  // a range we did not ask for: ask again
  }
  // The check reads back what is on disk only now that the rest is coming,
  // as late as it can.
  if (!StartCheck(request, file)) return Attempt::BodyFailed;
  // The whole package's length, from this answer: an earlier attempt may
  // have got another body (a tiny error page that failed its check).
  const std::uint64_t announced = ContentLength(*client);
  if (announced > limits.maximumBody) return TooLarge(request, file);
  contentLength_ = announced == 0 ? 0 : file.size() + announced;
  file.LockLength(contentLength_);
  output_ = &file;
  bool complete = false;
  try {
    complete = client->ReadResponse(nullptr, this);
  } catch (const std::exception& e) {
    diag::Log(L"Download: %S", e.what());  // the file could not take the data: a failed attempt
  }
  output_ = nullptr;
  if (!complete && client->BodyTooLarge()) return TooLarge(request, file);
  return complete ? Attempt::Transferred : Attempt::BodyFailed;
}

// A file that would grow past its bound is no package that can be: what
// came goes, and the next attempt starts from zero.
SetupManager::Attempt SetupManager::TooLarge(const DownloadRequest& request, DownloadFile& file) {
  diag::Log(L"The download of \"%s\" is larger than %d bytes; what came of it is removed.", request.target,
            request.maximumBody);
  file.Restart();
  return Attempt::BodyFailed;
}

bool SetupManager::Download(const DownloadRequest& request) {
  if (sys::IsTestMode()) diag::Log(L"Downloading %s%s", request.server, request.path);
  contentLength_ = 0;
  lastProgress_ = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto& client = clients_[request.server];
    if (!client) client = std::make_unique<net::WinHttpClient>(request.server, L"", true, options_.serverTrust);
    client_ = client.get();
  }
  const std::string target = platform::ToUtf8(request.target);
  platform::RemoveFile(target);
  std::unique_ptr<DownloadFile> file;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!WaitGateAndCheck() || request.target.empty()) return false;
    if (!file) {
      // One open file for every attempt, so that a package is guarded
      // against other programs from its creation to its start.
      file = std::make_unique<DownloadFile>(target);
      if (!file->valid()) return false;
      if (request.keepOthersOut) file->KeepOthersOut();
    }
    const Attempt outcome = DownloadAttempt(request, *file);
    std::unique_ptr<IPackageCheck> check = std::move(check_);
    // The quick try gives up on a server that does not answer; a body cut
    // short is resumed as on the production server.
    if (outcome == Attempt::NoAnswer && request.quick) return false;
    if (outcome != Attempt::Transferred) continue;
    bool accepted = false;
    if (check) {
      accepted = file->Untouched() ? check->Finish(request.target, file->file())
                                   : CheckAgainFromFile(*check, *file, request.target);
    } else {
      accepted = !request.validator || request.validator(request.target);
    }
    if (accepted) {
      if (request.keepOthersOut) {
        package_ = std::move(file);  // held, and guarded, until the package starts
        packageCheck_ = std::move(check);
      }
      return true;
    }
    file.reset();
    platform::RemoveFile(target);  // a bad package is fetched again from the start
  }
  return false;
}

bool SetupManager::CheckAgainFromFile(IPackageCheck& check, DownloadFile& file, const std::wstring& path) {
  if (file.Guarded()) {
    diag::Log(L"The package \"%s\" was opened by another program; it is checked as the file holds it now.", path);
  }
  if (!file.RenewGuard()) {
    diag::Log(L"The package \"%s\" is open in another program; it is not used.", path);
    return false;
  }
  const bool verdict = check.CheckFile(path, file.file());
  return verdict && (file.Untouched() || !file.Guarded());
}

bool SetupManager::ReleasePackage(platform::File& image) {
  const std::unique_ptr<DownloadFile> file = std::move(package_);
  const std::unique_ptr<IPackageCheck> check = std::move(packageCheck_);
  if (!file) {
    if (!localPackage_.valid()) return true;
    image = platform::ReopenToStart(std::move(localPackage_));
    return image.valid();
  }
  if (!file->Untouched() && !CheckAgainFromFile(*check, *file, installerPath_)) return false;
  image = file->TakeForStart();
  return image.valid();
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
  if (sink_) sink_->OnStateChanged(setup::ISetupEvents::Downloading);
  progressOff_ = true;
  DownloadRequest request;
  request.path = ConfigurationServerPath();
  request.target = file;
  request.headers = BuildUserAgent(params_.installationId);
  request.validator = [](const std::wstring& path) { return CheckConfigurationIntegrity(platform::ToUtf8(path)); };
  request.maximumBody = kMaximumConfigurationSize;
  const bool downloaded = DownloadFromServers(request);
  progressOff_ = false;
  return downloaded;
}

// The package beside this program, taken only when it is a regular file of
// ours or root's that nobody else can change, and its signature holds. It
// is checked through the descriptor it will start from, held from now on
// (on Windows nobody can change, rename or delete it meanwhile).
bool SetupManager::CheckLocalInstaller(const std::wstring& path) {
  const std::string narrow = platform::ToUtf8(path);
  platform::File file = platform::OpenFile(narrow, platform::kOpenRead | platform::kOpenNoFollow |
                                                       platform::kOpenRegularOnly | platform::kOpenDenyOthersChanges);
  if (!file.valid() || !platform::IsProtectedFile(narrow)) {
    diag::Log(L"The local installer \"%s\" is refused: not a regular file of this user or root, or others may "
              L"change it.",
              path);
    return false;
  }
  const bool accepted = options_.packageCheck ? options_.packageCheck()->CheckFile(path, file)
                                              : !options_.validator || options_.validator(path);
  if (accepted) localPackage_ = std::move(file);
  return accepted;
}

bool SetupManager::DownloadInstaller() {
  const std::int64_t started = env_.MonotonicMilliseconds();
  if (params_.useLocalInstaller) {
    if (!CheckLocalInstaller(LocalInstallerPath())) {
      if (sink_) sink_->OnError(setup::ISetupEvents::DownloadFailed);
      return false;
    }
  } else {
    if (sink_) sink_->OnStateChanged(setup::ISetupEvents::Downloading);
    telemetry::CountEvent(telemetry::activity::kInstallerDownloadBegins);
    DownloadRequest request;
    request.path = InstallerServerPath();
    request.maximumBody = options_.maximumPackage;
    request.target = installerPath_;
    request.headers = BuildUserAgent(params_.installationId);
    request.validator = options_.validator;
    request.packageCheck = options_.packageCheck;
    request.keepOthersOut = request.packageCheck != nullptr;
    if (!DownloadFromServers(request)) {
      if (!IsCancelled() && sink_) sink_->OnError(setup::ISetupEvents::DownloadFailed);
      return false;
    }
  }
  if (!IsCancelled()) telemetry::CountEvent(DurationActivity(started, env_.MonotonicMilliseconds()));
  return true;
}

}  // namespace setup
