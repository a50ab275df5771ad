/*
 * The Windows CPositionStatic keeps its text, font and colour, and repaints after each change. It
 * draws the text word-wrapped with DrawTextW and gives readers that text as static text.
 */
#include "ui/position_static_win.h"

#include <oleacc.h>

#include "ui/look_win.h"

namespace ui {

CPositionStatic::CPositionStatic(HWND parent, int id, int alignment)
    : PaintedControl(parent, id), alignment_(alignment) {}

void CPositionStatic::SetText(const std::wstring& text) {
  if (text == text_) return;
  text_ = text;
  // The window's own text is updated with text_.
  SetWindowText(text);
  Refresh();
}

void CPositionStatic::SetFont(HFONT font) {
  font_ = font;
  Refresh();
}

void CPositionStatic::SetColour(COLORREF colour) {
  colour_ = colour;
  Refresh();
}

Layout::Size CPositionStatic::MeasureWrapped(int maximumWidth) const {
  return MeasureText(window_, font_, text_, maximumWidth);
}

AccessiblePart CPositionStatic::DescribeSelf() const { return {text_, ROLE_SYSTEM_STATICTEXT}; }

void CPositionStatic::Draw(HDC dc, const RECT& client) {
  ::SelectObject(dc, font_);
  ::SetTextColor(dc, colour_);
  RECT rect = client;
  // Any value other than kCenter or kRight draws left-aligned. DT_NOPREFIX keeps an ampersand from
  // turning into an underline.
  const UINT align = alignment_ == kCenter ? DT_CENTER : alignment_ == kRight ? DT_RIGHT : DT_LEFT;
  ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &rect, DT_WORDBREAK | DT_NOPREFIX | align);
}

}  // namespace ui
