// nxrecolour_hook.dll, loaded into the wizard by nxrecolour: switches the
// process's system colours between a high-contrast set and the normal one.
#include <windows.h>

namespace {

DWORD WINAPI Recolour(void* module) {
  const int elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HOTLIGHT, COLOR_BTNFACE};
  const bool dark = ::GetSysColor(COLOR_WINDOW) != RGB(255, 255, 255);
  const COLORREF high[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 0, 0)};
  const COLORREF normal[] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 102, 204), RGB(240, 240, 240)};
  ::SetSysColors(4, elements, dark ? normal : high);
  // Unloaded again (the loading thread's reference and this thread's), so
  // that the next load switches back.
  ::FreeLibrary(static_cast<HMODULE>(module));
  ::FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

}  // namespace

// The colours change on a thread of their own, out of the loader's lock;
// the thread holds the library until it is done.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t name[MAX_PATH];
    ::GetModuleFileNameW(module, name, MAX_PATH);
    ::CloseHandle(::CreateThread(nullptr, 0, Recolour, ::LoadLibraryW(name), 0, nullptr));
  }
  return TRUE;
}
