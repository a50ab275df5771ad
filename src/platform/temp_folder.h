// The user's private temporary folder: $TMPDIR (else /tmp) + "/Nebrix-<uid>",
// mode 0700, owned by the user. Windows' temporary folder is per-user and
// /tmp is not, so fixed file names never go straight into /tmp.
#pragma once

#include <string>

namespace platform {

// Creates the folder when missing and checks it (a real folder, not a
// link, owned by us, no access for others). Ends with '/'; empty when the
// check fails.
std::wstring GetTempDirectory();

}  // namespace platform
