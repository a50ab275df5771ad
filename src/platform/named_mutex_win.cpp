#include <windows.h>

#include "platform/named_mutex.h"
#include "platform/text.h"

namespace platform {

// A mutex this thread owns: released, then closed.
struct NamedMutex::Held {
  explicit Held(HANDLE mutex) : mutex(mutex) {}
  ~Held() {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  HANDLE mutex;
};

NamedMutex::NamedMutex(const std::wstring& name) : name_(ToUtf8(name)) {}

NamedMutex::~NamedMutex() = default;

// A named mutex of the session's namespace, created owned by nobody and
// then taken without waiting: a mutex that merely exists (another program
// opened it, or its holder released it) is free, one its holder left
// without releasing it (a crash) is taken over. Access denied means a
// wizard of this session runs with other rights, elevated: held.
NamedMutex::Result NamedMutex::TryAcquire() {
  if (held_) return Result::Acquired;
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, FromUtf8(name_).c_str());
  if (mutex == nullptr) {
    return ::GetLastError() == ERROR_ACCESS_DENIED ? Result::HeldElsewhere : Result::Unavailable;
  }
  const DWORD waited = ::WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    return Result::HeldElsewhere;
  }
  held_ = std::make_unique<Held>(mutex);
  path_ = name_;
  return Result::Acquired;
}

}  // namespace platform
