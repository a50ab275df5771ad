/*
 * Holds a single-threaded COM apartment while the object lives.
 */
#include "platform/com_apartment_win.h"

#include <windows.h>
#include <objbase.h>

namespace platform {

// A thread already in the multithreaded apartment makes CoInitializeEx fail, so initialised_ stays
// false and that thread keeps its COM.
ComApartment::ComApartment()
    : thread_(::GetCurrentThreadId()), initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
  if (initialised_ && ::GetCurrentThreadId() == thread_) ::CoUninitialize();
}

}  // namespace platform
