// CPositionStatic: a static text painted over its parent's background, with
// an optional bold middle part ("<bold>...</bold>" draws the text on one
// line: normal, bold, normal) and an optional icon at its left. Without the
// markup the text is word-wrapped in the control.
#pragma once

#include <string>

#include "ui/images_wx.h"
#include "ui/layout.h"
#include "ui/painted_control_wx.h"
#include "ui/text_flow.h"

namespace ui {

class CPositionStatic : public PaintedControl {
 public:
  // Alignment of the one-line form, as DrawText's flags: 1 centre, 2 right.
  enum Alignment { kLeft = 0, kCenter = 1, kRight = 2 };

  CPositionStatic(wxWindow* parent, wxWindowID id, int alignment = kLeft);

  void SetText(const std::wstring& text);
  const std::wstring& text() const { return text_; }
  // The normal font; the bold part uses the same font in bold.
  bool SetFont(const wxFont& font) override;
  void SetIcon(const ImagePtr& icon);

  // The size of the text wrapped at `maximumWidth` (the layout's measure).
  Layout::Size MeasureWrapped(int maximumWidth) const;

 protected:
  void Draw(wxDC& dc) override;

 private:
  int TextLeft() const;
  Flow WrappedFlow(int width) const;

  int alignment_;
  std::wstring text_;
  BoldParts parts_;
  wxFont bold_;
  ImagePtr icon_;
};

}  // namespace ui
