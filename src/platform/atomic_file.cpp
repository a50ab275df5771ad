/*
 * Replaces a file by writing a sibling temporary file, flushing it to disk and renaming it over
 * the target.
 */
#include "platform/atomic_file.h"

#include "platform/file.h"

namespace platform {

bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned permissions) {
  const std::string temporary = path + ".tmp";
  File file = OpenFile(temporary, kOpenWrite | kOpenCreate | kOpenTruncate | kOpenNoFollow, permissions);
  if (!file.valid()) return false;
  bool ok = file.WriteAll(content);
  // Sync and Close run even after a failed write, so the handle is always closed.
  ok = file.Sync() && ok;
  ok = file.Close() && ok;
  if (ok && RenameFile(temporary, path)) return true;
  RemoveFile(temporary);
  return false;
}

}  // namespace platform
