// Scheduling of the calling thread.
#pragma once

namespace platform {

// Makes the calling thread yield to every other thread of normal priority
// (nice 19): work that may lag behind, such as hashing what a download
// brought, then runs on what the download and its server leave idle.
void LowerCurrentThreadPriority();

}  // namespace platform
