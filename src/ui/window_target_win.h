// A window of the wizard's own kind on Windows: the object that made it
// receives its messages from WM_NCCREATE until the window is gone, and an
// object destroyed before its window takes the window along, detached
// first so that no message reaches an object half destroyed.
#pragma once

#include <windows.h>
// strings::LoadString is the program's own; windows.h would rename it.
#undef LoadString

namespace ui {

struct WindowShape {
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  int id = 0;
  const wchar_t* text = L"";
};

class WindowTarget {
 public:
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;

  // Null until made, and again once the window is gone.
  HWND window() const { return window_; }

 protected:
  WindowTarget() = default;
  virtual ~WindowTarget();

  // Makes the window (zero-sized until moved); false when the system would not.
  bool CreateTargetWindow(const WindowShape& shape);
  // The messages of the window; those not handled go to DefWindowProcW.
  virtual LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  // Draws through `draw(HDC)` what WM_PAINT asks for.
  template <class Draw>
  void PaintWith(Draw&& draw) {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(window_, &paint);
    draw(dc);
    ::EndPaint(window_, &paint);
  }

  HWND window_ = nullptr;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
};

}  // namespace ui
