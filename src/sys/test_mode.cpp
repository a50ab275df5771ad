/*
 * Reports test mode by checking once for a marker file in the home folder. An unknown home folder
 * means the mode is off.
 */
#include "sys/test_mode.h"

#include "platform/file.h"
#include "platform/known_folders.h"
#include "platform/path.h"
#include "platform/text.h"

namespace sys {

bool IsTestMode() {
  static const bool on = [] {
    const std::wstring home = platform::GetKnownFolderPath(platform::KnownFolder::Profile);
    return !home.empty() && platform::PathExists(platform::ToUtf8(platform::JoinPath(home, L"NebrixDisk.test_mode")));
  }();
  return on;
}

}  // namespace sys
