// nxrecolour: switches the system colours inside the running wizard to a
// high-contrast set (white on black, yellow links) and back, as a person
// switching high contrast on and off would. Wine keeps the system colours
// per process, so another process's SetSysColors never reaches the wizard:
// this program loads nxrecolour_hook.dll (beside it) into the process of
// the wizard's window (a remote thread running LoadLibraryW), and the
// library calls SetSysColors there, which broadcasts WM_SYSCOLORCHANGE.
// Exit code 0 when the library was loaded into the wizard.
#include <windows.h>

#include <string>

namespace {

int Inject(DWORD pid) {
  wchar_t own[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring hook(own, length);
  hook = hook.substr(0, hook.find_last_of(L"\\/") + 1) + L"nxrecolour_hook.dll";
  const SIZE_T bytes = (hook.size() + 1) * sizeof(wchar_t);
  const HANDLE process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (!process) return 2;
  void* remote = ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !::WriteProcessMemory(process, remote, hook.c_str(), bytes, nullptr)) return 3;
  // kernel32 sits at the same address in every process of the session.
  auto* load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  const HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr);
  if (!thread) return 4;
  ::WaitForSingleObject(thread, 30'000);
  DWORD loaded = 0;
  ::GetExitCodeThread(thread, &loaded);
  return loaded != 0 ? 0 : 5;
}

}  // namespace

int main() {
  const HWND wizard = ::FindWindowW(L"NebrixWindow", nullptr);
  if (!wizard) return 1;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wizard, &pid);
  return Inject(pid);
}
