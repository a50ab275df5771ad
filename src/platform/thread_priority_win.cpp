/*
 * Windows version: the calling thread drops to THREAD_PRIORITY_LOWEST.
 */
#include <windows.h>

#include "platform/thread_priority.h"

namespace platform {

void LowerCurrentThreadPriority() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

}  // namespace platform
