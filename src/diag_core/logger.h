// The diagnostic log: timestamped lines in a file that rotates into one
// previous generation ("<base>.log" and "<base>-1.log").
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/format.h"

namespace diag {

class ILogger {
 public:
  virtual ~ILogger() = default;

  // Formats one line from a wide printf-style format ("%s" wide or narrow
  // text, "%S" likewise, "%d", "%x") and appends it to the file. Never
  // fails visibly; safe to call from any thread.
  template <class... Args>
  void Write(std::wstring_view format, const Args&... args) {
    const platform::FormatArg list[] = {platform::FormatArg(args)..., platform::FormatArg(0)};
    WriteFormatted(format, std::span<const platform::FormatArg>(list, sizeof...(Args)));
  }

  virtual void WriteFormatted(std::wstring_view format, std::span<const platform::FormatArg> args) = 0;

  // Forces written lines to disk; the result may be ignored.
  virtual bool Flush() = 0;
};

class Logger final : public ILogger {
 public:
  static constexpr std::uint32_t kMaximumSize = 2'097'152;
  static constexpr std::size_t kMaximumMessageUnits = 8'191;  // UTF-16 units
  // The byte of the log file (far past its end) whose lock every writer of
  // the log, in any process, holds while it rotates the file.
  static constexpr std::uint64_t kRotationLockOffset = 1ull << 62;

  // Builds "<base>.log" and "<base>-1.log", deletes either when it is larger
  // than twice the maximum size, and opens the first for appending. When it
  // cannot be opened the logger stays without a file and writes nothing.
  explicit Logger(const std::wstring& basePath);
  ~Logger() override;

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void WriteFormatted(std::wstring_view format, std::span<const platform::FormatArg> args) override;
  bool Flush() override;

  const std::vector<std::wstring>& paths() const { return paths_; }

 private:
  enum class Separator { IfNotEmpty, None };
  void OpenCurrentFile(Separator separator);  // requires lock_ or construction
  void Rotate();           // requires lock_
  void WriteLine(std::wstring_view format, std::span<const platform::FormatArg> args);  // requires lock_

  platform::File file_;                // guarded by lock_
  std::vector<std::wstring> paths_;    // [0] current, [1] previous generation
  const std::uint32_t maximumSize_ = kMaximumSize;
  std::recursive_mutex lock_;          // serialises writes, rotation and flushes
};

}  // namespace diag
