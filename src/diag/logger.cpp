#include "diag/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>

#include "platform/known_folders.h"
#include "platform/text.h"
#include "sys/product.h"

namespace diag {
namespace {

constexpr char kOverflowLine[] = "Can't write to log. Too big string.\n";

std::string Narrow(const std::wstring& path) { return platform::ToUtf8(path); }

// Writes all of data; a short write is retried, an error gives up silently.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string TimestampPrefix() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char buffer[512] = {};
  const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                              static_cast<int>(now.tv_nsec / 1'000'000));
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool IsRegularFile(const std::string& path, off_t* size = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}

}  // namespace

Logger::Logger(const std::wstring& basePath) {
  paths_.push_back(platform::Format(L"%s.log", basePath));
  paths_.push_back(platform::Format(L"%s-%d.log", basePath, 1));
  for (const std::wstring& path : paths_) {
    off_t size = 0;
    // The whole size counts: a file past 4 GiB must not slip through.
    if (maximumSize_ != 0 && IsRegularFile(Narrow(path), &size) && size > 2 * static_cast<off_t>(maximumSize_)) {
      ::unlink(Narrow(path).c_str());
    }
  }
  OpenCurrentFile();
}

Logger::~Logger() {
  Flush();
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void Logger::OpenCurrentFile() {
  const int old = fd_.exchange(-1);
  if (old >= 0) ::close(old);
  if (paths_.empty()) return;
  // O_APPEND puts every line at the end even when another process shares
  // the file.
  const int fd = ::open(Narrow(paths_[0]).c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) WriteAll(fd, "\r\n\r\n");
  fd_.store(fd);
}

void Logger::Rotate() {
  const int old = fd_.exchange(-1);
  if (old >= 0) ::close(old);
  if (!paths_.empty()) {
    // A directory in the way is left alone; the move onto it then fails and
    // the current file simply keeps growing.
    if (IsRegularFile(Narrow(paths_.back()))) ::unlink(Narrow(paths_.back()).c_str());
    for (std::size_t n = paths_.size() - 1; n > 0; --n) {
      ::rename(Narrow(paths_[n - 1]).c_str(), Narrow(paths_[n]).c_str());
    }
  }
  OpenCurrentFile();
}

void Logger::WriteFormatted(std::wstring_view format, std::span<const platform::FormatArg> args) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (fd_.load() < 0) return;

  struct stat st {};
  if (maximumSize_ != 0 && ::fstat(fd_.load(), &st) == 0 && st.st_size > static_cast<off_t>(maximumSize_)) {
    Rotate();
    if (fd_.load() < 0) return;
  }

  std::string line = TimestampPrefix();
  std::optional<std::wstring> message = platform::TryFormat(format, args);
  if (!message || platform::Utf16Length(*message) > kMaximumMessageUnits) {
    line += kOverflowLine;
  } else {
    message->resize(std::wcslen(message->c_str()));  // text ends at an embedded NUL
    line += platform::ToUtf8(*message);
    line += "\r\n";
  }
  // One write per line, so that lines of two processes never interleave.
  WriteAll(fd_.load(), line);
}

bool Logger::Flush() {
  const int fd = fd_.load();
  return fd >= 0 && ::fsync(fd) == 0;
}

std::wstring GetLogDirectory() {
  std::wstring base = platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData);
  if (base.empty()) {
    if (const char* appData = std::getenv("APPDATA")) base = platform::FromUtf8(appData);
  }
  if (base.empty()) return {};
  if (base.back() != L'/') base += L'/';
  base += sys::kCompanyFolderName;
  base += L'/';
  base += sys::kProductFolderName;
  base += L'/';
  platform::CreateDirectories(base);  // a failure shows when the log is opened
  return base;
}

}  // namespace diag
