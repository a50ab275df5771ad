/*
 * Windows answers to the same machine and session questions, each taken from one system call and
 * converted from wide text to UTF-8 where a std::string is returned; failures give empty or zero
 * results.
 */
#include <windows.h>
#include <winternl.h>

#include "platform/system_info.h"
#include "platform/text.h"

namespace platform {

std::string MachineArchitecture() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    // GetNativeSystemInfo reports the machine itself, so a 32-bit process on x64 still sees AMD64.
    case PROCESSOR_ARCHITECTURE_AMD64: return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "aarch64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return {};
  }
}

bool IsWow64Process() {
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &length)) return {};
  // On success, length counts the characters without the terminator.
  return ToUtf8(std::wstring(name, length));
}

std::wstring LoginSessionName() {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return {};
  return std::to_wstring(session);
}

std::string UserInterfaceLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID language = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (::LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return ToUtf8(name);
}

// The system's own version, which the compatibility layer does not lower.
SystemVersion GetSystemVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // RtlGetVersion is looked up at run time in the already loaded ntdll.
  const auto rtlGetVersion =
      ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  // A missing function or a nonzero status yields the all-zero version.
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) return SystemVersion{};
  return SystemVersion{info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor};
}

}  // namespace platform
