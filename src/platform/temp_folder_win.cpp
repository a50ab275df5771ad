#include <windows.h>

#include "platform/path.h"
#include "platform/temp_folder.h"

namespace platform {

// Windows' temporary folder belongs to the user already.
std::wstring GetTempDirectory() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) return {};
  return WithTrailingSeparator(std::wstring(path, length));
}

}  // namespace platform
