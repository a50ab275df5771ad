// CPositionStatic on Windows: a text word-wrapped in its control, drawn
// over the page's background in the page's text colour, aligned left,
// centred or right.
#pragma once

#include <string>

#include "ui/painted_control_win.h"

namespace ui {

class CPositionStatic : public PaintedControl {
 public:
  enum Alignment { kLeft = 0, kCenter = 1, kRight = 2 };

  CPositionStatic(HWND parent, int id, int alignment = kLeft);

  void SetText(const std::wstring& text);
  const std::wstring& text() const { return text_; }
  void SetFont(HFONT font);  // not owned
  void SetColour(COLORREF colour);
  // The size of the text wrapped at `maximumWidth` (the layout's measure).
  Layout::Size MeasureWrapped(int maximumWidth) const;

 protected:
  AccessiblePart DescribeSelf() const override;
  void Draw(HDC dc, const RECT& client) override;

 private:
  int alignment_;
  std::wstring text_;
  HFONT font_ = nullptr;
  COLORREF colour_ = RGB(36, 36, 36);
};

}  // namespace ui
