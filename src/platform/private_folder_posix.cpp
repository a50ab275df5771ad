/*
 * Makes the folder with mode 0700 and accepts it only as a real directory owned by this user,
 * tightening its mode when group or other bits are set. The root is not used. Protected files must
 * be regular, owned by this user or root, and writable by neither group nor others.
 */
#include "platform/private_folder.h"

#include "platform/error_codes.h"
#include "platform/file.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/text.h"

namespace platform {

bool MakePrivateFolder(const std::wstring& /*root*/, const std::wstring& folder) {
  std::string path = ToUtf8(folder);
  // With a trailing slash the folder's link would be followed.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!CreateDirectories(folder, 0700)) return false;
  const auto info = StatPath(path, /*followLinks=*/false);
  if (!info || !info->directory || info->owner != CurrentUserId()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  return (info->mode & 077) == 0 || ChangeMode(path, 0700);
}

bool IsProtectedFile(const std::string& path) {
  const auto info = StatPath(path, /*followLinks=*/false);
  // 0644 passes and 0664 fails, since 022 catches any group or other write bit.
  return info && info->regular && (info->owner == CurrentUserId() || info->owner == 0) && (info->mode & 022) == 0;
}

}  // namespace platform
