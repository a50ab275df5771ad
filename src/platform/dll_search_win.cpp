#include "platform/dll_search_win.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

namespace platform {
namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Windows 8 and later, and Windows 7 with its 2011 loader update, have the
// search flags (and this function); null on a system without them.
SetDefaultDllDirectoriesFunction DefaultDirectoriesSetter() {
  static const auto setter = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  return setter;
}

// Without the search flags a name is looked up by its full path in the
// system folder (which skips the side-by-side assemblies, so comctl32 would
// be version 5: such a system is refused before any window is made).
HMODULE LoadFromSystemFolder(const std::wstring& name) {
  if (DefaultDirectoriesSetter()) return ::LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return ::LoadLibraryExW((std::wstring(folder, length) + L"\\" + name).c_str(), nullptr, 0);
}

// The delay-load helper asks this hook first. It must not return null for
// a library: the helper would then call LoadLibraryA itself and search the
// program's folder. A library that is not in the system folder fails the
// way the helper fails, with its exception.
FARPROC WINAPI BeforeDelayLoad(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  std::wstring name;
  for (const char* c = info->szDll; *c; ++c) name.push_back(static_cast<unsigned char>(*c));
  if (const HMODULE module = LoadFromSystemFolder(name)) return reinterpret_cast<FARPROC>(module);
  info->dwLastError = ::GetLastError();
  ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
  ::RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
  return nullptr;
}

}  // namespace

bool RestrictDllSearchToSystem() {
  ::SetDllDirectoryW(L"");  // not the current folder either
  const auto setDefault = DefaultDirectoriesSetter();
  return setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* LoadSystemLibrary(const wchar_t* name) { return LoadFromSystemFolder(name); }

}  // namespace platform

// The runtime's delay-load helper reads this hook (the linker is told to
// take this definition, see src/CMakeLists.txt).
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = platform::BeforeDelayLoad;
}

// The table of delay-loaded DLLs ends with an empty entry, as the PE format
// has it: the linker puts the entries of the delay-import libraries (section
// ".text$2") side by side and this one right after them; cmake/
// pe_delay_directory.py then names the table in the program's header, where
// tools that list a program's DLLs look for it.
extern "C" {
__attribute__((section(".text$3"), aligned(4), used)) extern const unsigned char nebrix_delay_import_end[32] = {};
}
