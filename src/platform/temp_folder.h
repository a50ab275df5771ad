// The user's private temporary folder. Windows: the system's (GetTempPathW),
// which is the user's own already. Linux: $TMPDIR (else /tmp) +
// "/Nebrix-<uid>", mode 0700, owned by the user: /tmp is shared, so fixed
// file names never go straight into it.
#pragma once

#include <string>

namespace platform {

// Linux: creates the folder when missing and checks it (a real folder, not
// a link, owned by us, no access for others). Ends with the separator;
// empty when the folder cannot be had.
std::wstring GetTempDirectory();

}  // namespace platform
