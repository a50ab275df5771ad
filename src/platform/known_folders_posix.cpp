/*
 * Resolves the known folders from absolute XDG and HOME variables, and creates directory chains
 * with mkdir. AbsoluteEnv reads and trims a variable, UnderHome appends a relative part to HOME,
 * and GetKnownFolderPath chooses per folder. For root, ProgramData is placed under the sysroot
 * given by the test hook.
 */
#include "platform/known_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {
namespace {

// Unset or relative values give empty. Trailing slashes are removed but a lone "/" stays, so
// "/home/u//" becomes "/home/u".
std::wstring AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  std::wstring path = FromUtf8(value);
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

std::wstring UnderHome(std::wstring_view relative) {
  std::wstring home = AbsoluteEnv("HOME");
  if (home.empty()) return {};
  // With HOME set to "/" this gives "/.config", not "//.config".
  if (home != L"/") home += L'/';
  return home + std::wstring(relative);
}

}  // namespace

std::wstring GetSysroot() {
  const auto value = TestHookValue(TestHook::Sysroot);
  if (!value || value->empty() || (*value)[0] != '/') return {};
  std::wstring root = FromUtf8(*value);
  while (root.size() > 1 && root.back() == L'/') root.pop_back();
  return root == L"/" ? std::wstring() : root;
}

std::wstring GetKnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::LocalAppData: {
      std::wstring path = AbsoluteEnv("XDG_DATA_HOME");
      return path.empty() ? UnderHome(L".local/share") : path;
    }
    case KnownFolder::RoamingAppData: {
      std::wstring path = AbsoluteEnv("XDG_CONFIG_HOME");
      return path.empty() ? UnderHome(L".config") : path;
    }
    case KnownFolder::ProgramData:
      // No folder on Linux is both shared by all users and safe for an
      // ordinary user to execute from, so only root gets the shared one.
      if (geteuid() == 0) return GetSysroot() + L"/var/lib";
      return GetKnownFolderPath(KnownFolder::LocalAppData);
    case KnownFolder::Profile:
      return AbsoluteEnv("HOME");
  }
  return {};
}

bool CreateDirectories(const std::wstring& path, unsigned mode) {
  if (path.empty()) return false;
  const std::string narrow = ToUtf8(path);
  // Each prefix that ends before a slash is made in turn, starting at 1 so the bare root is
  // skipped: "/a/b" tries "/a", then "/a/b".
  for (std::size_t pos = 1; pos <= narrow.size(); ++pos) {
    if (pos != narrow.size() && narrow[pos] != '/') continue;
    const std::string prefix = narrow.substr(0, pos);
    // EEXIST also comes back for a plain file, which is why the final stat checks for a directory.
    if (mkdir(prefix.c_str(), mode) == 0 || errno == EEXIST) continue;
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  struct stat st {};
  return stat(narrow.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
