// A text with links on Windows: a child window that lays the marked-up
// text out with the shared text flow, draws links in the link colour
// (underlined under the pointer) and opens the link clicked (pressed and
// released on it; a double click opens it once). Tab reaches each link in
// turn, with a focus rectangle, and Enter or Space opens the focused one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/layout.h"
#include "ui/painted_control_win.h"
#include "ui/text_flow.h"

namespace ui {

class HyperTextLink : public PaintedControl {
 public:
  using Opener = std::function<void(const std::wstring& address)>;

  // A child of `parent` at `rect`, drawn with `font` (not owned).
  HyperTextLink(HWND parent, const RECT& rect, HFONT font, const std::wstring& text, Opener open);
  ~HyperTextLink() override;

  void SetText(const std::wstring& text);
  void SetColours(COLORREF text, COLORREF link);
  // The text's size when wrapped at `maximumWidth` pixels.
  Layout::Size MeasureWrapped(int maximumWidth) const;
  // Each link and the centre of its first piece, in screen coordinates.
  std::vector<std::pair<std::wstring, POINT>> LinkPoints() const;

 protected:
  AccessiblePart DescribeSelf() const override;
  std::vector<AccessiblePart> DescribeParts() const override;
  bool ActivatePart(std::size_t index) override;
  void Draw(HDC dc, const RECT& client) override;
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) override;

 private:
  Flow FlowFor(int width) const;
  void UpdateHover(int x, int y);
  void Open(const std::wstring& address);
  LRESULT DialogCode(const MSG* message) const;
  void FocusLink(int link);
  void TextChanged();

  HFONT font_ = nullptr;
  HFONT underlined_ = nullptr;
  std::vector<Segment> segments_;
  std::vector<std::size_t> links_;  // the segments Tab reaches
  int focused_ = -1;                // among links_; -1 while the text has no focus
  Flow flow_;
  Opener open_;
  LinkClick click_;
  std::wstring hovered_;
  bool afterDoubleClick_ = false;
  COLORREF textColour_ = RGB(36, 36, 36), linkColour_ = RGB(21, 98, 239);
};

}  // namespace ui
