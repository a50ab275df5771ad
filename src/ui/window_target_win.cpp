/*
 * Ties one registered window class to C++ objects: the object travels as the creation parameter,
 * Procedure stores it in the window's user data and forwards each message to the virtual Handle,
 * and the user data is cleared at WM_NCDESTROY or in the destructor.
 */
#include "ui/window_target_win.h"

namespace ui {
namespace {

constexpr wchar_t kClass[] = L"NebrixWindow";

bool RegisterOnce(WNDPROC procedure) {
  // The static initialiser runs on the first call only, so the procedure of that call is the one
  // registered and a failed registration is never retried.
  static const ATOM registered = [procedure] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_DBLCLKS;  // a link tells a double click from two clicks
    type.lpfnWndProc = procedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kClass;
    return ::RegisterClassExW(&type);
  }();
  return registered != 0;
}

}  // namespace

WindowTarget::~WindowTarget() {
  if (!window_) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
}

bool WindowTarget::CreateTargetWindow(const WindowShape& shape) {
  if (!RegisterOnce(Procedure)) return false;
  // For a child window the HMENU argument carries its control id; a top-level window gets no menu.
  const auto menu = shape.parent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(shape.id)) : nullptr;
  return ::CreateWindowExW(shape.exStyle, kClass, shape.text, shape.style, 0, 0, 0, 0, shape.parent, menu,
                           ::GetModuleHandleW(nullptr), this) != nullptr;
}

LRESULT WindowTarget::Handle(UINT message, WPARAM w, LPARAM l) { return ::DefWindowProcW(window_, message, w, l); }

LRESULT CALLBACK WindowTarget::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* target = static_cast<WindowTarget*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    target->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(target));
  }
  auto* target = reinterpret_cast<WindowTarget*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, and any after detaching, go straight to the default procedure.
  if (!target) return ::DefWindowProcW(window, message, w, l);
  const LRESULT result = target->Handle(message, w, l);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    target->window_ = nullptr;
  }
  return result;
}

}  // namespace ui
