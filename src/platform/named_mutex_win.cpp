#include <windows.h>

#include "platform/named_mutex.h"
#include "platform/text.h"

namespace platform {

NamedMutex::NamedMutex(const std::wstring& name) : name_(ToUtf8(name)) {}

// A named mutex of the session's namespace: an existing one means another
// wizard of this session runs; the system releases it with the process.
NamedMutex::Result NamedMutex::TryAcquire() {
  if (file_.valid()) return Result::Acquired;
  const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, FromUtf8(name_).c_str());
  if (mutex == nullptr) return Result::Unavailable;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return Result::HeldElsewhere;
  }
  file_ = File(reinterpret_cast<File::Native>(mutex));  // closing the handle lets it go
  path_ = name_;
  return Result::Acquired;
}

}  // namespace platform
