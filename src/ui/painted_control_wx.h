// The base of the wizard's self-painting controls: double-buffered painting
// over the parent's background colour, so that a control looks transparent
// on the white page (or the window colour of a high-contrast theme). Such a
// part takes no keyboard focus unless it says otherwise.
#pragma once

#include <wx/dc.h>
#include <wx/window.h>

namespace ui {

class PaintedControl : public wxWindow {
 public:
  PaintedControl(wxWindow* parent, wxWindowID id, long style = 0);

  bool AcceptsFocus() const override { return false; }

 protected:
  // Draws the control's content; the background is painted already.
  virtual void Draw(wxDC& dc) = 0;

 private:
  void OnPaint(wxPaintEvent& event);
};

}  // namespace ui
