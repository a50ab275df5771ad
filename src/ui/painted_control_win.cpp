/*
 * Each WM_PAINT fills the background and runs the subclass's Draw into a memory bitmap, then
 * copies it to the window in one blit; the one-time callback runs after that. Moving or
 * recolouring invalidates the window, and text changes are announced. WM_GETOBJECT is answered for
 * screen readers, and that answer is disconnected on WM_DESTROY.
 */
#include "ui/painted_control_win.h"

#include <utility>

namespace ui {

PaintedControl::PaintedControl(HWND parent, int id) {
  CreateTargetWindow({WS_CHILD | WS_VISIBLE, 0, parent, id});
}

void PaintedControl::Move(const Layout::Rect& rect) {
  ::MoveWindow(window_, rect.left, rect.top, rect.width(), rect.height(), TRUE);
  Refresh();
}

void PaintedControl::SetBackground(COLORREF colour) {
  // An unchanged colour skips the repaint.
  if (colour == background_) return;
  background_ = colour;
  Refresh();
}

Layout::Size PaintedControl::ClientSize() const {
  RECT client{};
  ::GetClientRect(window_, &client);
  return {client.right, client.bottom};
}

void PaintedControl::SetWindowText(const std::wstring& text) {
  ::SetWindowTextW(window_, text.c_str());
  AnnounceNameChange(window_);
}

void PaintedControl::Refresh() { ::InvalidateRect(window_, nullptr, FALSE); }

void PaintedControl::Paint(HDC target) {
  RECT client;
  ::GetClientRect(window_, &client);
  const HDC dc = ::CreateCompatibleDC(target);
  const HBITMAP canvas = ::CreateCompatibleBitmap(target, client.right, client.bottom);
  const HGDIOBJ previous = ::SelectObject(dc, canvas);
  const HBRUSH brush = ::CreateSolidBrush(background_);
  ::FillRect(dc, &client, brush);
  ::DeleteObject(brush);
  ::SetBkMode(dc, TRANSPARENT);
  Draw(dc, client);
  ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::SelectObject(dc, previous);
  ::DeleteObject(canvas);
  ::DeleteDC(dc);
}

LRESULT PaintedControl::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      PaintWith([this](HDC dc) { Paint(dc); });
      // std::exchange empties the callback before calling it, so it runs only once.
      if (afterFirstPaint_) std::exchange(afterFirstPaint_, nullptr)();
      return 0;
    case WM_ERASEBKGND:
      // Claiming the erase as done stops the default erase from painting over the window between
      // buffered paints, which would flicker.
      return 1;
    case WM_GETOBJECT:
      if (const LRESULT answer = accessible_.Answer(window_, *this, w, l)) return answer;
      break;
    case WM_DESTROY:
      accessible_.Disconnect();
      break;
    default:
      break;
  }
  return WindowTarget::Handle(message, w, l);
}

}  // namespace ui
