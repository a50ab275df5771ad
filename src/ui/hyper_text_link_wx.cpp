#include "ui/hyper_text_link_wx.h"

#include "telemetry/activity_store.h"
#include "ui/look_wx.h"

namespace ui {

HyperTextLink::HyperTextLink(wxWindow* parent, wxWindowID id, const std::wstring& text, Opener open)
    : PaintedControl(parent, id), open_(std::move(open)) {
  SetText(text);
  MakeFonts();
  Bind(wxEVT_MOTION, &HyperTextLink::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &HyperTextLink::OnLeftDown, this);
  // A double click arrives as press, release, double click, release: the
  // double click is swallowed, so the link opens once.
  Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
  Bind(wxEVT_LEFT_UP, &HyperTextLink::OnLeftUp, this);
  Bind(wxEVT_LEAVE_WINDOW, &HyperTextLink::OnLeave, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { click_.Up(L""); });
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    MakeFonts();
    Refresh();
    event.Skip();
  });
}

void HyperTextLink::SetText(const std::wstring& text) {
  text_ = text;
  segments_ = ParseLinkMarkup(text);
  Refresh();
}

void HyperTextLink::SetColours(const wxColour& text, const wxColour& link) {
  textColour_ = text;
  linkColour_ = link;
  Refresh();
}

void HyperTextLink::SetFontHeight(int pixelHeight) {
  fontHeight_ = pixelHeight;
  MakeFonts();
  Refresh();
}

void HyperTextLink::MakeFonts() {
  normal_ = GetParent() ? GetParent()->GetFont() : GetFont();
  if (fontHeight_ > 0) normal_.SetPixelSize(wxSize(0, fontHeight_));
  underlined_ = normal_.Underlined();
}

Flow HyperTextLink::FlowFor(int width) {
  return FlowText(segments_, width, [this](std::wstring_view text, bool) {
    return TextExtent(*this, normal_, std::wstring(text));
  });
}

Layout::Size HyperTextLink::MeasureWrapped(int maximumWidth) { return FlowFor(maximumWidth).extent; }

void HyperTextLink::Draw(wxDC& dc) {
  flow_ = FlowFor(GetClientSize().GetWidth());
  for (const Run& run : flow_.runs) {
    const Segment& segment = segments_[run.segment];
    const bool link = segment.link && !segment.address.empty();
    const bool hot = link && segment.address == hovered_ && (click_.pressed() || HasCapture() || !hovered_.empty());
    dc.SetFont(hot ? underlined_ : normal_);
    dc.SetTextForeground(link ? linkColour_ : textColour_);
    dc.DrawText(run.text, run.rect.left, run.rect.top);
  }
}

void HyperTextLink::UpdateHover(const wxPoint& at) {
  const std::wstring address = LinkAt(segments_, flow_, at.x, at.y);
  SetCursor(address.empty() ? wxCursor(wxCURSOR_ARROW) : wxCursor(wxCURSOR_HAND));
  if (address != hovered_) {
    hovered_ = address;
    Refresh();
  }
}

void HyperTextLink::OnMotion(wxMouseEvent& event) { UpdateHover(event.GetPosition()); }

void HyperTextLink::OnLeftDown(wxMouseEvent& event) {
  UpdateHover(event.GetPosition());
  click_.Down(hovered_);
  if (click_.pressed() && !HasCapture()) CaptureMouse();
}

void HyperTextLink::OnLeftUp(wxMouseEvent& event) {
  UpdateHover(event.GetPosition());
  const std::wstring address = click_.Up(hovered_);
  if (HasCapture()) ReleaseMouse();
  if (address.empty()) return;
  if (activityId_ != 0) telemetry::CountEvent(activityId_);
  if (open_) open_(address);
}

void HyperTextLink::OnLeave(wxMouseEvent&) {
  if (!HasCapture() && !hovered_.empty()) {
    hovered_.clear();
    Refresh();
  }
}

}  // namespace ui
