// Writing a small file so that a reader never sees it half written.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// Writes `content` to "<path>.tmp" (created with `mode`, never through a
// link), syncs it and renames it over `path`; the temporary file is removed
// on failure. False when anything failed (the old file is then untouched).
bool ReplaceFileAtomically(const std::string& path, const std::string& content, mode_t mode = 0600);

}  // namespace platform
