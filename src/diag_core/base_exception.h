// The root of the program's exception family (process starts, zip writing):
// a printf-style message kept in a fixed buffer inside the object, and the
// class name for log lines.
#pragma once

#include <exception>
#include <string_view>

#include "platform/format.h"
#include "platform/text.h"

namespace diag {

class BaseException : public std::exception {
 public:
  static constexpr std::size_t kMessageCapacity = 4096;  // bytes, with the NUL

  // Formats the message ("%s"/"%S" text, "%d", ...); text beyond 4,095
  // bytes is cut at a character boundary.
  template <class... Args>
  explicit BaseException(std::wstring_view format, const Args&... args) {
    SetMessage(platform::ToUtf8(platform::Format(format, args...)));
  }

  const char* what() const noexcept override { return message_; }
  virtual const char* ClassName() const noexcept { return "BaseException"; }

 private:
  void SetMessage(std::string_view text) noexcept;

  char message_[kMessageCapacity] = {};
};

}  // namespace diag
