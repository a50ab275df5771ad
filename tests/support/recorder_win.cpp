// A stand-in program for the tests of the Windows build. It appends the
// command line it was given, exactly as the system passed it (UTF-8), as
// one line to "<its own path>.args", and exits with the number in
// NXRECORDER_EXIT (0 without it), after sleeping NXRECORDER_SLEEP_MS
// milliseconds when that is set (so that a test can look at it running).
// With NXRECORDER_MUTEX it holds, while it sleeps, the named mutex of that
// name followed by "SessionId-<its terminal session>", as the wizard's
// single-instance guard names its own. With NXRECORDER_PID it writes its
// process id to "<its own path>.pid" first.
//
// As an installer: with NXRECORDER_INSTALL naming a client path other than
// its own, it appends its command line to "<client path>.installer" instead,
// copies itself to the client path and registers that path as the client
// (HKCU\Software\Nebrix\Nebrix.Disk.2, SyncManPath), as the real installer
// does; the client, started later from that path, records as usual. With
// NXRECORDER_PARTNER it also installs a partner installer there (which, run,
// records in "<client path>.installer" too). It also writes the security
// that Windows records for its own folder and the one above, a line
// "<folder>\t<owner and access list as SDDL>" each, to "<client path>.folders".
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void Append(const std::wstring& path, const std::string& line) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string data = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The folder's owner and access list, as SDDL; empty when unreadable.
std::string SecurityOf(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, wanted, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  LPWSTR text = nullptr;
  std::string sddl;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, wanted, &text, nullptr)) {
    sddl = Utf8(text);
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return sddl;
}

void RecordFolders(const std::wstring& self, const std::wstring& record) {
  std::wstring folder = self.substr(0, self.find_last_of(L'\\'));
  for (int i = 0; i < 2; ++i) {
    Append(record, Utf8(folder.c_str()) + "\t" + SecurityOf(folder));
    folder = folder.substr(0, folder.find_last_of(L'\\'));
  }
}

}  // namespace

int main() {
  wchar_t self[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, 32768);
  if (length == 0 || length >= 32768) return 100;
  std::wstring record = std::wstring(self, length) + L".args";
  wchar_t client[32768];
  const DWORD clientLength = ::GetEnvironmentVariableW(L"NXRECORDER_INSTALL", client, 32768);
  if (clientLength > 0 && clientLength < 32768 && ::lstrcmpiW(client, self) != 0) {
    record = std::wstring(client) + L".installer";
    Append(record, Utf8(::GetCommandLineW()));
    RecordFolders(std::wstring(self, length), std::wstring(client) + L".folders");
    // A client that runs already (another setup installed it) stays as it is.
    if (!::CopyFileW(self, client, FALSE) && ::GetFileAttributesW(client) == INVALID_FILE_ATTRIBUTES) return 102;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Nebrix\\Nebrix.Disk.2", 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return 103;
    }
    ::RegSetValueExW(key, L"SyncManPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(client),
                     (clientLength + 1) * sizeof(wchar_t));
    // With NXRECORDER_PARTNER, the partner products' installer as well (a
    // copy of itself there, registered as BarDownloaderPath).
    wchar_t partner[32768];
    const DWORD partnerLength = ::GetEnvironmentVariableW(L"NXRECORDER_PARTNER", partner, 32768);
    if (partnerLength > 0 && partnerLength < 32768 && ::lstrcmpiW(partner, self) != 0) {
      ::CopyFileW(self, partner, FALSE);
      ::RegSetValueExW(key, L"BarDownloaderPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(partner),
                       (partnerLength + 1) * sizeof(wchar_t));
    }
    ::RegCloseKey(key);
    return 0;
  }
  char value[64];
  if (::GetEnvironmentVariableA("NXRECORDER_PID", value, sizeof value) > 0) {
    Append(std::wstring(self, length) + L".pid", std::to_string(::GetCurrentProcessId()));
  }
  HANDLE mutex = nullptr;
  wchar_t base[512];
  if (::GetEnvironmentVariableW(L"NXRECORDER_MUTEX", base, 512) > 0) {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    const std::wstring name = std::wstring(base) + L"SessionId-" + std::to_wstring(session);
    mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) return 101;
  }
  // Written once the mutex is held: the line tells a test it may go on.
  Append(record, Utf8(::GetCommandLineW()));
  if (::GetEnvironmentVariableA("NXRECORDER_SLEEP_MS", value, sizeof value) > 0) {
    ::Sleep(static_cast<DWORD>(std::strtoul(value, nullptr, 10)));
  }
  if (mutex != nullptr) ::CloseHandle(mutex);
  if (::GetEnvironmentVariableA("NXRECORDER_EXIT", value, sizeof value) > 0) {
    return static_cast<int>(std::strtoul(value, nullptr, 0));
  }
  return 0;
}
