#include <windows.h>

#include "platform/crash_stack.h"

namespace platform {

// The unhandled-exception filter runs on the failing thread's own stack:
// after a stack overflow it needs the room the guarantee keeps back.
void PrepareThreadForCrashes() {
  ULONG reserve = 64 * 1024;
  ::SetThreadStackGuarantee(&reserve);
}

}  // namespace platform
