#include "diag_core/logger.h"

#include <cstdio>
#include <cwchar>
#include <optional>

#include "platform/clock.h"
#include "platform/text.h"

namespace diag {
namespace {

constexpr char kOverflowLine[] = "Can't write to log. Too big string.\n";

// The byte whose lock serialises rotations: far beyond any log's end.
// How long a writer waits for another to finish rotating the log.
constexpr std::chrono::milliseconds kRotationWait{5000};

std::string Narrow(const std::wstring& path) { return platform::ToUtf8(path); }

std::string TimestampPrefix() {
  const platform::LocalDateTime now = platform::LocalNow();
  char buffer[512] = {};
  const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", now.year, now.month,
                              now.day, now.hour, now.minute, now.second, now.millisecond);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

Logger::Logger(const std::wstring& basePath) {
  paths_.push_back(platform::Format(L"%s.log", basePath));
  paths_.push_back(platform::Format(L"%s-%d.log", basePath, 1));
  for (const std::wstring& path : paths_) {
    const auto info = platform::StatPath(Narrow(path));
    // The whole size counts: a file past 4 GiB must not slip through.
    if (maximumSize_ != 0 && info && info->regular && info->size > 2ull * maximumSize_) {
      platform::RemoveFile(Narrow(path));
    }
  }
  OpenCurrentFile(Separator::IfNotEmpty);
}

Logger::~Logger() { Flush(); }

void Logger::OpenCurrentFile(Separator separator) {
  file_.Close();
  if (paths_.empty()) return;
  // Appending puts every line at the end even when another process shares
  // the file.
  file_ = platform::OpenFile(Narrow(paths_[0]),
                             platform::kOpenRead | platform::kOpenWrite | platform::kOpenCreate | platform::kOpenAppend);
  if (!file_.valid()) return;
  // While we write to it, the error report must not delete it.
  file_.MarkInUse();
  const auto info = file_.Info();
  if (separator == Separator::IfNotEmpty && info && info->size > 0) file_.WriteAll("\r\n\r\n");
}

void Logger::Rotate() {
  // The old file stays open (and its rotation lock held) until the new one
  // is at the name.
  if (!paths_.empty()) {
    // A directory in the way is left alone; the move onto it then fails and
    // the current file simply keeps growing.
    if (platform::IsRegularFile(Narrow(paths_.back()))) platform::RemoveFile(Narrow(paths_.back()));
    for (std::size_t n = paths_.size() - 1; n > 0; --n) platform::RenameFile(Narrow(paths_[n - 1]), Narrow(paths_[n]));
  }
  OpenCurrentFile(Separator::IfNotEmpty);
}

void Logger::WriteFormatted(std::wstring_view format, std::span<const platform::FormatArg> args) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!file_.valid()) return;

  if (maximumSize_ != 0) {
    const auto info = file_.Info();
    if (info && info->size > maximumSize_) {
      // Writers sharing the log (processes started together, the setup and
      // its own restart) decide one at a time, under a lock on the file
      // itself: the first moves it aside; the others then find a new file
      // at the name and reopen it, rather than rotate away the history the
      // first has just made.
      // A writer that never lets go (a process stopped for its crash dump)
      // only puts the rotation off: the line is written all the same.
      if (!file_.LockByte(kRotationLockOffset, kRotationWait)) return WriteLine(format, args);
      const auto named = platform::StatPath(Narrow(paths_[0]));
      const bool stillAtTheName = named && named->inode == info->inode && named->device == info->device;
      if (stillAtTheName) {
        Rotate();
      } else {
        OpenCurrentFile(Separator::None);  // moved aside by another writer (the new file may not be there yet)
      }
      if (!file_.valid()) return;
    }
  }
  WriteLine(format, args);
}

void Logger::WriteLine(std::wstring_view format, std::span<const platform::FormatArg> args) {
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
  file_.WriteAll(line);
}

bool Logger::Flush() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return file_.valid() && file_.Sync();
}

}  // namespace diag
