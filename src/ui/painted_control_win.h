// The base of the wizard's self-drawn parts on Windows: a child window that
// fills itself with its background colour and draws its content off the
// screen first, so that a change does not flicker. It tells screen readers
// what it shows (accessible_win.h).
#pragma once

#include <functional>
#include <string>

#include "ui/accessible_win.h"
#include "ui/layout.h"
#include "ui/window_target_win.h"

namespace ui {

class PaintedControl : public WindowTarget, public AccessibleSource {
 public:
  PaintedControl(HWND parent, int id);

  void Move(const Layout::Rect& rect);
  void SetBackground(COLORREF colour);
  Layout::Size ClientSize() const;
  // Called once, after the first time the control was drawn.
  void AfterFirstPaint(std::function<void()> call) { afterFirstPaint_ = std::move(call); }

 protected:
  // Draws the content over the background already filled in.
  virtual void Draw(HDC dc, const RECT& client) = 0;
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) override;
  void Refresh();
  COLORREF background() const { return background_; }
  // The text the window holds, for readers that read window texts.
  void SetWindowText(const std::wstring& text);

 private:
  void Paint(HDC target);

  COLORREF background_ = RGB(255, 255, 255);
  std::function<void()> afterFirstPaint_;
  AccessibleAnswer accessible_;
};

}  // namespace ui
