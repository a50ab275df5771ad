// Test mode: extra log lines, on when "NebrixDisk.test_mode" exists in the
// user's home folder.
#pragma once

namespace sys {

// Decided on the first call and kept for the rest of the process.
bool IsTestMode();

}  // namespace sys
