// What a thread needs so that a crash on it still reaches the crash
// handler, prepared by each thread the program starts.
#pragma once

namespace platform {

// Linux: an alternate signal stack for the calling thread, so that even a
// stack overflow reaches the handler (released when the thread ends).
// Windows: room kept back on the stack for the failure filter after a
// stack overflow.
void PrepareThreadForCrashes();

}  // namespace platform
