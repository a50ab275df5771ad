/*
 * Answers the known folders from the Windows shell, falling back to the CSIDL interface when the
 * known-folder lookup gives nothing. CreateDirectories makes a directory chain one separator-ended
 * prefix at a time, and its mode argument has no effect here.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.h"
#include "platform/text.h"

namespace platform {
namespace {

// The folder's real path (no alias such as a redirected library's), and
// the older interface's answer when the known folder has none.
std::wstring Known(REFKNOWNFOLDERID id, int csidl) {
  wchar_t* path = nullptr;
  std::wstring result;
  // The shell's buffer is freed even when the call fails; CoTaskMemFree accepts null.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_NO_ALIAS, nullptr, &path)) && path != nullptr) result = path;
  ::CoTaskMemFree(path);
  if (result.empty()) {
    wchar_t folder[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) result = folder;
  }
  while (result.size() > 3 && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
  // The loop above trims trailing separators but stops at three characters, so "C:\" keeps its
  // backslash.
  return result;
}

}  // namespace

std::wstring GetSysroot() { return {}; }

std::wstring GetKnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::LocalAppData: return Known(FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA);
    case KnownFolder::RoamingAppData: return Known(FOLDERID_RoamingAppData, CSIDL_APPDATA);
    case KnownFolder::ProgramData: return Known(FOLDERID_ProgramData, CSIDL_COMMON_APPDATA);
    case KnownFolder::Profile: return Known(FOLDERID_Profile, CSIDL_PROFILE);
  }
  return {};
}

bool CreateDirectories(const std::wstring& path, unsigned /*mode*/) {
  if (path.empty()) return false;
  // Slash and backslash both end a prefix: "C:\a\b" tries "C:" (skipped), then "C:\a", then
  // "C:\a\b".
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != L'\\' && path[pos] != L'/') continue;
    const std::wstring prefix = path.substr(0, pos);
    if (prefix.size() <= 3 && prefix.find(L':') != std::wstring::npos) continue;  // "C:" or "C:\"
    // ERROR_ALREADY_EXISTS also comes back for a file, and the final attribute check catches one
    // at the end.
    if (::CreateDirectoryW(prefix.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) continue;
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
