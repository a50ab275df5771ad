// Writing a small file so that a reader never sees it half written.
#pragma once

#include <string>

namespace platform {

// Writes `content` to "<path>.tmp" (created with `permissions`, never
// through a link), syncs it and renames it over `path`; the temporary file
// is removed on failure. False when anything failed (the old file is then
// untouched).
bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned permissions = 0600);

}  // namespace platform
