/*
 * Draws marked-up text whose links open on a click or from the keyboard. SetText parses the markup
 * into segments and the indices of the link segments. Each paint lays them out into flow_, which
 * the mouse handlers hit-test for the hovered address. A press records that address in click_ and
 * captures the mouse, and the release opens what click_ returns. focused_, an index into links_,
 * is shared by the focus, key and reader handlers, and Open is the one place a link is opened.
 */
#include "ui/hyper_text_link_wx.h"

#include "telemetry/activity_store.h"
#include "ui/look_wx.h"
#include "ui/ui_trace.h"

namespace ui {

HyperTextLink::HyperTextLink(wxWindow* parent, wxWindowID id, const std::wstring& text, Opener open)
    : PaintedControl(parent, id, wxWANTS_CHARS), open_(std::move(open)) {
  // Readers get the current links on demand. An activated index is checked against links_, so an
  // index beyond the current links opens nothing.
  ListLinksForReaders(
      *this, [this] { return ReaderLinks(); },
      [this](std::size_t link) {
        if (link < links_.size()) Open(segments_[links_[link]].address);
      });
  SetText(text);
  MakeFonts();
  Bind(wxEVT_MOTION, &HyperTextLink::OnMotion, this);
  Bind(wxEVT_LEFT_DOWN, &HyperTextLink::OnLeftDown, this);
  // A double click arrives as press, release, double click, release: the
  // double click is swallowed, so the link opens once.
  Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
  Bind(wxEVT_LEFT_UP, &HyperTextLink::OnLeftUp, this);
  Bind(wxEVT_LEAVE_WINDOW, &HyperTextLink::OnLeave, this);
  // Losing the capture ends the press in click_ with an empty address, and its result is dropped,
  // so nothing opens.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { click_.Up(L""); });
  Bind(wxEVT_KEY_DOWN, &HyperTextLink::OnKey, this);
  Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
    repeating_ = false;
    event.Skip();
  });
  // Tab brings the focus to the first link, Shift+Tab to the last.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    FocusLink(NextLinkFocus(-1, static_cast<int>(links_.size()), wxGetKeyState(WXK_SHIFT)));
    event.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    FocusLink(-1);
    event.Skip();
  });
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    MakeFonts();
    Refresh();
    event.Skip();
  });
}

void HyperTextLink::SetText(const std::wstring& text) {
  text_ = text;
  segments_ = ParseLinkMarkup(text);
  links_ = LinkSegments(segments_);
  // A focused index still in range is kept; one past the new links moves to the first link, or to
  // -1 when there are none. With link 3 focused and a new text of two links, focused_ becomes 0.
  if (focused_ >= static_cast<int>(links_.size())) focused_ = links_.empty() ? -1 : 0;
  DescribeForReaders(*this, ReaderRole::StaticText, PlainText(segments_));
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
  // Every piece is measured in the normal font whatever the flag says, so underlining the hovered
  // link never reflows the text.
  return FlowText(segments_, width, [this](std::wstring_view text, bool) {
    return TextExtent(*this, normal_, std::wstring(text));
  });
}

Layout::Size HyperTextLink::MeasureWrapped(int maximumWidth) { return FlowFor(maximumWidth).extent; }

void HyperTextLink::Draw(wxDC& dc) {
  // Laid out anew at the current width on every paint; UpdateHover hit-tests this stored flow, so
  // hit areas follow the last paint.
  flow_ = FlowFor(GetClientSize().GetWidth());
  for (const Run& run : flow_.runs) {
    const Segment& segment = segments_[run.segment];
    const bool link = segment.link && !segment.address.empty();
    const bool hot = link && segment.address == hovered_ && (click_.pressed() || HasCapture() || !hovered_.empty());
    dc.SetFont(hot ? underlined_ : normal_);
    dc.SetTextForeground(link ? linkColour_ : textColour_);
    dc.DrawText(run.text, run.rect.left, run.rect.top);
    if (focused_ >= 0 && run.segment == links_[focused_]) {
      // The keyboard's place: a dotted frame in the text's colour.
      dc.SetPen(wxPen(textColour_, 1, wxPENSTYLE_DOT));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(run.rect.left - 1, run.rect.top, run.rect.right - run.rect.left + 2,
                       run.rect.bottom - run.rect.top);
    }
  }
}

std::vector<ReaderLink> HyperTextLink::ReaderLinks() const {
  std::vector<ReaderLink> links;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    const Segment& segment = segments_[links_[i]];
    links.push_back({segment.text, segment.address, static_cast<int>(i) == focused_});
  }
  return links;
}

void HyperTextLink::FocusLink(int link) {
  if (link == focused_) return;
  focused_ = link;
  Refresh();
  if (link < 0) return;
  AnnounceLinkFocus(*this, static_cast<std::size_t>(link));
  Trace("focus", segments_[links_[link]].address);
}

// Tab moves among the links and on past the last; Enter and Space open
// the focused one (a key held down opens it once).
void HyperTextLink::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_TAB) {
    const bool backwards = event.ShiftDown();
    // A negative result means Tab went past the first or last link; focus then leaves for the next
    // control, and the kill-focus handler clears focused_.
    const int next = NextLinkFocus(focused_, static_cast<int>(links_.size()), backwards);
    if (next >= 0) {
      FocusLink(next);
    } else {
      Navigate(backwards ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    }
    return;
  }
  const bool opens = key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE;
  if (opens && focused_ >= 0) {
    // Key-downs repeat while the key is held; repeating_ lets only the first one open the link
    // until the key-up handler clears it.
    if (!repeating_) Open(segments_[links_[focused_]].address);
    repeating_ = true;
    return;
  }
  // Other keys, and Enter or Space with no focused link, go on to the parent, so a dialog still
  // sees them.
  event.Skip();
}

void HyperTextLink::Open(const std::wstring& address) {
  Trace("link", address);
  if (activityId_ != 0) telemetry::CountEvent(activityId_);
  if (open_) open_(address);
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
  // Captured only while click_ reports a press, so the release reaches this control even when the
  // pointer has left it.
  if (click_.pressed() && !HasCapture()) CaptureMouse();
}

void HyperTextLink::OnLeftUp(wxMouseEvent& event) {
  UpdateHover(event.GetPosition());
  // click_ decides from the pressed and released addresses what to open; an empty result opens
  // nothing. The capture is released before the opener runs.
  const std::wstring address = click_.Up(hovered_);
  if (HasCapture()) ReleaseMouse();
  if (!address.empty()) Open(address);
}

void HyperTextLink::OnLeave(wxMouseEvent&) {
  // While the mouse is captured the hovered link stays, so a pressed link stays underlined when
  // dragged outside.
  if (!HasCapture() && !hovered_.empty()) {
    hovered_.clear();
    Refresh();
  }
}

}  // namespace ui
