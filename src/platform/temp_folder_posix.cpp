/*
 * Builds the per-user folder and accepts it only after checking it.
 */
#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace platform {

std::wstring GetTempDirectory() {
  const char* base = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored and trailing slashes are trimmed, so "/var/tmp//" with uid 1000
  // gives /var/tmp/Nebrix-1000.
  std::string folder = base && base[0] == '/' ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/Nebrix-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  // lstat does not follow links, so a link in the folder's place fails S_ISDIR.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    return {};
  }
  return FromUtf8(folder + "/");
}

}  // namespace platform
