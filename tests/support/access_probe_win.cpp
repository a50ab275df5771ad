// nxaccess: reads the running wizard as an assistive technology does, from
// another process, and prints what it found as JSON on standard output.
//
//   nxaccess tree       every window of the wizard: class, text, focus, and
//                       the answer to WM_GETOBJECT (name, role, value, state,
//                       inner parts) read through ObjectFromLresult, beside
//                       what AccessibleObjectFromWindow answers (Wine 8:
//                       E_NOINTERFACE whatever the window says)
//   nxaccess windows    the program's top-level windows (the wizard, its
//                       message boxes, the migration question): caption,
//                       owner, and the texts and buttons inside, left to right
//   nxaccess dpi N      sends the wizard WM_DPICHANGED for N dpi, with the
//                       window's rectangle scaled from 96 dpi as Windows
//                       suggests it
//
// Exit code 0, or 1 when no wizard window is there.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::wstring WindowText(HWND window) {
  wchar_t text[4096] = {};
  // WM_GETTEXT (not GetWindowText) reads another process's windows too.
  ::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

std::wstring Read(IAccessible* object, long child, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
  VARIANT id;
  id.vt = VT_I4;
  id.lVal = child;
  BSTR text = nullptr;
  if (FAILED((object->*get)(id, &text)) || !text) return L"";
  std::wstring out(text, ::SysStringLen(text));
  ::SysFreeString(text);
  return out;
}

long ReadNumber(IAccessible* object, long child, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) {
  VARIANT id, answer;
  id.vt = VT_I4;
  id.lVal = child;
  ::VariantInit(&answer);
  if (FAILED((object->*get)(id, &answer)) || answer.vt != VT_I4) return -1;
  return answer.lVal;
}

std::string Describe(IAccessible* object, long child) {
  return "{\"name\": " + Json(Read(object, child, &IAccessible::get_accName)) +
         ", \"value\": " + Json(Read(object, child, &IAccessible::get_accValue)) +
         ", \"role\": " + std::to_string(ReadNumber(object, child, &IAccessible::get_accRole)) +
         ", \"state\": " + std::to_string(ReadNumber(object, child, &IAccessible::get_accState)) + "}";
}

// The window's own answer to WM_GETOBJECT, as a reader in another process gets it.
std::string Answer(HWND window) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT), SMTO_ABORTIFHUNG, 5000,
                             &result) ||
      result == 0) {
    return "null";
  }
  IAccessible* object = nullptr;
  const HRESULT made = ::ObjectFromLresult(static_cast<LRESULT>(result), IID_IAccessible, 0,
                                           reinterpret_cast<void**>(&object));
  if (FAILED(made) || !object) return "{\"error\": " + std::to_string(static_cast<long>(made)) + "}";
  std::string out = Describe(object, CHILDID_SELF);
  out.pop_back();
  long count = 0;
  object->get_accChildCount(&count);
  std::string parts;
  VARIANT focus;
  ::VariantInit(&focus);
  const bool inner = count > 0 && ReadNumber(object, 1, &IAccessible::get_accRole) >= 0;
  if (inner) {
    for (long child = 1; child <= count; ++child) parts += (child > 1 ? ", " : "") + Describe(object, child);
  }
  long focused = 0;
  if (SUCCEEDED(object->get_accFocus(&focus)) && focus.vt == VT_I4) focused = focus.lVal;
  ::VariantClear(&focus);
  object->Release();
  return out + ", \"children\": " + std::to_string(count) + ", \"parts\": [" + parts +
         "], \"focused_part\": " + std::to_string(inner ? focused : 0) + "}";
}

BOOL CALLBACK Collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

HWND Wizard() {
  HWND found = nullptr;
  while ((found = ::FindWindowExW(nullptr, found, L"NebrixWindow", nullptr)) != nullptr) {
    if (::IsWindowVisible(found)) return found;
  }
  return nullptr;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

bool Checked(HWND window) {
  if (ClassOf(window) != L"Button") return false;
  DWORD_PTR state = 0;
  ::SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
  return state == BST_CHECKED;
}

std::string Entry(HWND window, HWND focus) {
  RECT at{};
  ::GetWindowRect(window, &at);
  IAccessible* standard = nullptr;
  const HRESULT system = ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                      reinterpret_cast<void**>(&standard));
  if (standard) standard->Release();
  return "{\"class\": " + Json(ClassOf(window)) + ", \"text\": " + Json(WindowText(window)) +
         ", \"visible\": " + (::IsWindowVisible(window) ? "true" : "false") +
         ", \"focus\": " + (window == focus ? "true" : "false") + ", \"rect\": [" + std::to_string(at.left) + ", " +
         std::to_string(at.top) + ", " + std::to_string(at.right) + ", " + std::to_string(at.bottom) +
         "], \"id\": " + std::to_string(::GetDlgCtrlID(window)) +
         ", \"style\": " + std::to_string(static_cast<unsigned long>(::GetWindowLongW(window, GWL_STYLE))) +
         ", \"checked\": " + (Checked(window) ? "true" : "false") +
         ", \"accessible_object_from_window\": " + std::to_string(static_cast<long>(system)) +
         ", \"answer\": " + Answer(window) + "}";
}

int Tree(HWND wizard) {
  std::vector<HWND> windows{wizard};
  ::EnumChildWindows(wizard, Collect, reinterpret_cast<LPARAM>(&windows));
  const HWND focus = FocusOf(wizard);
  std::printf("[");
  for (std::size_t i = 0; i < windows.size(); ++i) std::printf("%s%s\n", i ? ", " : "", Entry(windows[i], focus).c_str());
  std::printf("]\n");
  return 0;
}

struct Listing {
  DWORD process;
  std::vector<HWND> windows;
};

BOOL CALLBACK OfProcess(HWND window, LPARAM data) {
  auto* list = reinterpret_cast<Listing*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == list->process && ::IsWindowVisible(window)) list->windows.push_back(window);
  return TRUE;
}

int Windows() {
  Listing listing{0, {}};
  if (const HWND wizard = ::FindWindowW(L"NebrixWindow", nullptr)) ::GetWindowThreadProcessId(wizard, &listing.process);
  if (!listing.process) {
    if (const HWND question = ::FindWindowW(L"NebrixDiskSetupQuestion", nullptr)) {
      ::GetWindowThreadProcessId(question, &listing.process);
    }
  }
  if (!listing.process) return 1;
  ::EnumWindows(OfProcess, reinterpret_cast<LPARAM>(&listing));
  std::printf("[");
  for (std::size_t i = 0; i < listing.windows.size(); ++i) {
    const HWND window = listing.windows[i];
    const HWND owner = ::GetWindow(window, GW_OWNER);
    std::vector<HWND> children;
    ::EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&children));
    const HWND focus = FocusOf(window);
    std::string inside;
    for (HWND child : children) inside += (inside.empty() ? "" : ", ") + Entry(child, focus);
    std::printf("%s{\"class\": %s, \"text\": %s, \"owner\": %s, \"owner_class\": %s, \"children\": [%s]}\n",
                i ? ", " : "", Json(ClassOf(window)).c_str(), Json(WindowText(window)).c_str(),
                owner ? Json(WindowText(owner)).c_str() : "null", owner ? Json(ClassOf(owner)).c_str() : "null",
                inside.c_str());
  }
  std::printf("]\n");
  return 0;
}

int ChangeDpi(HWND wizard, int dpi) {
  RECT at{};
  ::GetWindowRect(wizard, &at);
  const RECT suggested{at.left, at.top, at.left + ::MulDiv(at.right - at.left, dpi, 96),
                       at.top + ::MulDiv(at.bottom - at.top, dpi, 96)};
  // The rectangle goes by address, which only the wizard's own process can
  // read (Windows sends this message from there; no one carries it across
  // processes): it is written into the wizard's memory first.
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wizard, &pid);
  const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  void* remote = process ? ::VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                         : nullptr;
  if (!remote || !::WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr)) return 2;
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(wizard, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                        SMTO_ABORTIFHUNG, 10000, &result);
  ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  ::CloseHandle(process);
  std::printf("{\"suggested\": [%ld, %ld, %ld, %ld]}\n", suggested.left, suggested.top, suggested.right,
              suggested.bottom);
  return 0;
}

int Run(const std::string& command, const char* argument) {
  if (command == "windows") return Windows();
  const HWND wizard = Wizard();
  if (!wizard) return 1;
  if (command == "dpi" && argument) return ChangeDpi(wizard, std::atoi(argument));
  return Tree(wizard);
}

}  // namespace

int main(int argc, char** argv) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int result = Run(argc > 1 ? argv[1] : "tree", argc > 2 ? argv[2] : nullptr);
  // The apartment closed as a reader leaves it, so that the wizard learns
  // that its objects are no longer held (a client that just vanishes leaves
  // Wine's COM in the wizard waiting on it).
  ::CoUninitialize();
  return result;
}
