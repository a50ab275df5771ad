#include "platform/crash_stack.h"

namespace platform {

// The unhandled-exception filter runs on the failing thread's own stack;
// a thread needs nothing more.
void PrepareThreadForCrashes() {}

}  // namespace platform
