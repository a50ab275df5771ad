/*
 * Paints through a buffered DC: it clears to the parent's background colour, or white without a
 * parent, then lets the subclass draw with transparent text backgrounds.
 */
#include "ui/painted_control_wx.h"

#include <wx/dcbuffer.h>

namespace ui {

PaintedControl::PaintedControl(wxWindow* parent, wxWindowID id, long style)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | style) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &PaintedControl::OnPaint, this);
}

void PaintedControl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxColour background = GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE;
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  Draw(dc);
}

}  // namespace ui
