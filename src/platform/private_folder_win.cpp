#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/private_folder.h"
#include "platform/text.h"

namespace platform {
namespace {

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
template <class T>
using LocalMemory = std::unique_ptr<T, LocalFreer>;

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Windows' own installer service, which owns the system's files.
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Whatever may change a file, or its access list, or take it away.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The user this process runs as (its token's user SID); empty on failure.
std::vector<BYTE> ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const Handle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<BYTE> user(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(user.size()), user.data(), sid)) return {};
  return user;
}

// This user, the system, the Administrators and Windows' installer: those
// who may own and change what the program trusts.
bool IsTrusted(PSID sid, PSID user) {
  if (::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
      ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
    return true;
  }
  PSID installer = nullptr;
  if (!::ConvertStringSidToSidW(kTrustedInstaller, &installer)) return false;
  const LocalMemory<void> owned(installer);
  return ::EqualSid(sid, installer) != 0;
}

// Opens the path itself (a link as the link), for its security and
// attributes, and `extra` rights.
Handle OpenItself(const std::wstring& path, DWORD extra) {
  const HANDLE handle = ::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | extra,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The handle's attributes, with a link also when only the path shows one
// (Wine reports its links that way).
DWORD AttributesOf(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) return INVALID_FILE_ATTRIBUTES;
  const DWORD byPath = ::GetFileAttributesW(path.c_str());
  if (byPath != INVALID_FILE_ATTRIBUTES) data.dwFileAttributes |= byPath & FILE_ATTRIBUTE_REPARSE_POINT;
  return data.dwFileAttributes;
}

// A real folder (no link, no junction) with a trusted owner.
bool IsTrustedFolder(HANDLE folder, const std::wstring& path, PSID user) {
  const DWORD attributes = AttributesOf(folder, path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory<void> owned(descriptor);
  return owner != nullptr && IsTrusted(owner, user);
}

// Full access for the system, the Administrators and the user, passed on
// to everything inside, and nothing inherited from above.
LocalMemory<void> PrivateDescriptor(PSID user) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(user, &text)) return nullptr;
  const LocalMemory<wchar_t> userText(text);
  const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") + text + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return LocalMemory<void>(descriptor);
}

bool Refuse() {
  ::SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

// Makes one folder of the way down (with `security`, or as the system
// makes it there) unless it exists; then it must be a trusted folder, and
// the last one gets `security`'s access list.
bool MakeStep(const std::wstring& path, PSECURITY_DESCRIPTOR security, PSID user) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  const bool made = ::CreateDirectoryW(path.c_str(), security ? &attributes : nullptr) != 0;
  if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const Handle folder = OpenItself(path, security ? WRITE_DAC : 0);
  if (!folder) return false;
  if (!IsTrustedFolder(folder.get(), path, user)) return Refuse();
  if (!security || made) return true;
  // A folder made earlier (by a run before this one) gets the list too.
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted)) return false;
  const DWORD error = ::SetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr);
  ::SetLastError(error);
  return error == ERROR_SUCCESS;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether an allowing entry of an access list lets somebody untrusted
// change the file. Entries that deny are left out (a file they protect may
// be refused, never the other way round); an allowing entry whose kind is
// not the plain one counts as untrusted.
bool LetsOthersChange(const ACE_HEADER* entry, PSID user) {
  if (entry->AceFlags & INHERIT_ONLY_ACE) return false;
  switch (entry->AceType) {
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      return false;
    case ACCESS_ALLOWED_ACE_TYPE: {
      const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry);
      const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      return (allowed->Mask & kChangeRights) != 0 && !IsTrusted(sid, user);
    }
    default: {
      // Every other allowing kind begins with the same mask.
      const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(entry);
      return (allowed->Mask & kChangeRights) != 0;
    }
  }
}

}  // namespace

bool MakePrivateFolder(const std::wstring& root, const std::wstring& folder) {
  std::wstring path = folder;
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  std::wstring base = root;
  while (!base.empty() && IsSeparator(base.back())) base.pop_back();
  if (path.size() <= base.size() + 1 || ::CompareStringOrdinal(path.c_str(), static_cast<int>(base.size()),
                                                               base.c_str(), static_cast<int>(base.size()),
                                                               TRUE) != CSTR_EQUAL ||
      !IsSeparator(path[base.size()])) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<BYTE> user = ProcessUser();
  if (user.empty()) return false;
  const LocalMemory<void> security = PrivateDescriptor(user.data());
  if (!security) return false;
  for (std::size_t end = base.size() + 1; end <= path.size(); ++end) {
    if (end < path.size() && !IsSeparator(path[end])) continue;
    if (IsSeparator(path[end - 1])) continue;  // a doubled separator
    const bool last = end == path.size();
    if (!MakeStep(path.substr(0, end), last ? security.get() : nullptr, user.data())) return false;
  }
  return true;
}

bool IsProtectedFile(const std::string& path) {
  const std::wstring wide = FromUtf8(path);
  const Handle file = OpenItself(wide, 0);
  if (!file || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  const DWORD attributes = AttributesOf(file.get(), wide);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return false;
  }
  std::vector<BYTE> user = ProcessUser();
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (user.empty() || ::GetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory<void> owned(descriptor);
  // No access list at all lets everybody do everything.
  if (owner == nullptr || dacl == nullptr || !IsTrusted(owner, user.data())) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(dacl, i, &entry) || LetsOthersChange(static_cast<const ACE_HEADER*>(entry), user.data())) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
