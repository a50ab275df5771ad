// HyperTextLink: a word-wrapping text with embedded links
// (<a href="ADDRESS">TEXT</a>), painted over its parent's background. The
// pointer turns into a hand over a link, the link under it is underlined,
// and a click (button down and up on a link) opens the link. Tab reaches
// each link in turn, with a focus rectangle, and Enter or Space opens the
// focused one; readers find the links as parts of the text.
#pragma once

#include <functional>
#include <string>

#include "ui/accessible_wx.h"
#include "ui/painted_control_wx.h"
#include "ui/text_flow.h"

namespace ui {

class HyperTextLink : public PaintedControl {
 public:
  // Opens a link's address (the wizard opens it through the click counter
  // in the browser).
  using Opener = std::function<void(const std::wstring& address)>;

  HyperTextLink(wxWindow* parent, wxWindowID id, const std::wstring& text, Opener open);

  void SetText(const std::wstring& text);
  const std::wstring& text() const { return text_; }
  void SetColours(const wxColour& text, const wxColour& link);
  // The font's height in pixels (0: the parent's font as it is).
  void SetFontHeight(int pixelHeight);
  // Recorded (CountEvent) when a link is opened; 0 records nothing.
  void SetActivityId(int id) { activityId_ = id; }

  // The layout of the last paint (the words of each link are its hit areas).
  const Flow& flow() const { return flow_; }
  const std::vector<Segment>& segments() const { return segments_; }

  // The text's size when wrapped at `maximumWidth`.
  Layout::Size MeasureWrapped(int maximumWidth);

  bool AcceptsFocus() const override { return !links_.empty(); }

 protected:
  void Draw(wxDC& dc) override;

 private:
  void MakeFonts();
  Flow FlowFor(int width);
  void UpdateHover(const wxPoint& at);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);
  void FocusLink(int link);
  void Open(const std::wstring& address);
  std::vector<ReaderLink> ReaderLinks() const;

  std::wstring text_;
  std::vector<Segment> segments_;
  std::vector<std::size_t> links_;  // the segments Tab reaches
  int focused_ = -1;                // among links_; -1 while the text has no focus
  bool repeating_ = false;          // Enter or Space held down
  Flow flow_;
  Opener open_;
  wxColour textColour_{36, 36, 36};
  wxColour linkColour_{21, 98, 239};
  int fontHeight_ = 0;
  int activityId_ = 0;
  wxFont normal_, underlined_;
  std::wstring hovered_;  // the address under the pointer
  LinkClick click_;
};

}  // namespace ui
