// C streams for the libraries that read and write through stdio (minizip).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Opens a C stream for libraries that read or write through stdio: "rb",
// "r+b", "wb" (created 0600, emptied) or "wbx" (a new file, 0600; fails
// when the name is taken by any file or link). Close-on-exec like every
// descriptor here; null on failure.
std::FILE* OpenStdioFile(const std::string& path, std::string_view mode);

}  // namespace platform
