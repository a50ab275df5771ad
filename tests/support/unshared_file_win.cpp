/*
 * Opens a file for writing with share mode 0. The open fails while any other handle of the file is
 * open, and no one else can open the file while this handle lives. A failed open returns a
 * default-constructed File.
 */
#include <windows.h>

#include "platform/text.h"
#include "support/unshared_file.h"

namespace testing_support {

platform::File OpenUnshared(const std::string& path, bool create, bool inheritable) {
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, inheritable ? TRUE : FALSE};
  const HANDLE handle = ::CreateFileW(platform::FromUtf8(path).c_str(), GENERIC_WRITE, 0, &security,
                                      create ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return platform::File();
  return platform::File(reinterpret_cast<platform::File::Native>(handle));
}

}  // namespace testing_support
