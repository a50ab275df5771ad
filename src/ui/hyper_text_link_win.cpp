/*
 * A painted control that shows text with marked-up links and flows the parsed segments to the
 * client width. Mouse and keyboard can open links through the Opener. links_ holds the positions
 * of link segments in segments_. focused_ is an index into links_, or -1, and is shared by
 * drawing, key handling and the accessible parts given to AccessibleSource. Hover is tracked by
 * address, so every run of a wrapped link lights up together. TextChanged must follow any change
 * to segments_ so links_, the Tab stop and the window text stay in step.
 */
#include "ui/hyper_text_link_win.h"

#include <oleacc.h>

#include "ui/ui_trace.h"

namespace ui {
namespace {

// Measures with font selected into the DC, and leaves that font selected.
Layout::Size Extent(HDC dc, HFONT font, std::wstring_view text) {
  ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}

}  // namespace

HyperTextLink::HyperTextLink(HWND parent, const RECT& rect, HFONT font, const std::wstring& text, Opener open)
    : PaintedControl(parent, 0), font_(font), segments_(ParseLinkMarkup(text)), open_(std::move(open)) {
  // The hovered-link font is a copy of the given font's LOGFONT with underline set. It is owned
  // and deleted here, while font_ is only borrowed.
  LOGFONTW underlined{};
  ::GetObjectW(font, sizeof underlined, &underlined);
  underlined.lfUnderline = TRUE;
  underlined_ = ::CreateFontIndirectW(&underlined);
  TextChanged();
  Move({rect.left, rect.top, rect.right, rect.bottom});
}

HyperTextLink::~HyperTextLink() {
  if (underlined_) ::DeleteObject(underlined_);
}

void HyperTextLink::SetText(const std::wstring& text) {
  segments_ = ParseLinkMarkup(text);
  // The hovered address may not exist in the new text.
  hovered_.clear();
  TextChanged();
  Refresh();
}

// A text with links is a stop of Tab; its window text is what it says.
void HyperTextLink::TextChanged() {
  links_ = LinkSegments(segments_);
  // Keeps focused_ a valid index. If the new text has fewer links, focus moves to the first link,
  // or to -1 when there are none; for example, focus on link 3 with 2 links now gives 0.
  if (focused_ >= static_cast<int>(links_.size())) focused_ = links_.empty() ? -1 : 0;
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  ::SetWindowLongPtrW(window_, GWL_STYLE, links_.empty() ? style & ~WS_TABSTOP : style | WS_TABSTOP);
  SetWindowText(PlainText(segments_));
}

void HyperTextLink::SetColours(COLORREF text, COLORREF link) {
  textColour_ = text;
  linkColour_ = link;
  Refresh();
}

Flow HyperTextLink::FlowFor(int width) const {
  const HDC dc = ::GetDC(window_);
  // The measure ignores the link flag because links use the same face, underlined only when
  // hovered.
  Flow flow = FlowText(segments_, width, [this, dc](std::wstring_view text, bool) { return Extent(dc, font_, text); });
  ::ReleaseDC(window_, dc);
  return flow;
}

Layout::Size HyperTextLink::MeasureWrapped(int maximumWidth) const { return FlowFor(maximumWidth).extent; }

// Gives the centre of the first run of each link, in screen coordinates. Consecutive runs with the
// same address are skipped, so a link wrapped over two lines gives one point.
std::vector<std::pair<std::wstring, POINT>> HyperTextLink::LinkPoints() const {
  RECT client;
  ::GetClientRect(window_, &client);
  std::vector<std::pair<std::wstring, POINT>> points;
  const Flow flow = FlowFor(client.right);
  for (const Run& run : flow.runs) {
    const Segment& segment = segments_[run.segment];
    if (!segment.link || segment.address.empty()) continue;
    if (!points.empty() && points.back().first == segment.address) continue;
    POINT centre{(run.rect.left + run.rect.right) / 2, (run.rect.top + run.rect.bottom) / 2};
    ::ClientToScreen(window_, &centre);
    points.emplace_back(segment.address, centre);
  }
  return points;
}

AccessiblePart HyperTextLink::DescribeSelf() const { return {PlainText(segments_), ROLE_SYSTEM_STATICTEXT}; }

// Each link's rectangle is the union of its runs, recomputed at the current client width. For
// example, runs {100,0,180,16} and {0,16,40,32} give {0,0,180,32} before mapping to the screen.
std::vector<AccessiblePart> HyperTextLink::DescribeParts() const {
  RECT client;
  ::GetClientRect(window_, &client);
  const Flow flow = FlowFor(client.right);
  std::vector<AccessiblePart> parts;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    const Segment& segment = segments_[links_[i]];
    AccessiblePart part{segment.text, ROLE_SYSTEM_LINK, segment.address, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED};
    if (static_cast<int>(i) == focused_) part.state |= STATE_SYSTEM_FOCUSED;
    RECT at{};
    for (const Run& run : flow.runs) {
      if (run.segment != links_[i]) continue;
      const RECT piece{run.rect.left, run.rect.top, run.rect.right, run.rect.bottom};
      ::UnionRect(&at, &at, &piece);
    }
    ::MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&at), 2);
    part.screen = at;
    parts.push_back(std::move(part));
  }
  return parts;
}

bool HyperTextLink::ActivatePart(std::size_t index) {
  // index counts from 0, as AccessibleAnswer passes it.
  if (index >= links_.size()) return false;
  Open(segments_[links_[index]].address);
  return true;
}

void HyperTextLink::Open(const std::wstring& address) {
  Trace("link", address);
  // open_ may be empty; the click is still traced.
  if (open_) open_(address);
}

void HyperTextLink::Draw(HDC dc, const RECT& client) {
  // The flow is kept for hit testing between paints through LinkAt.
  flow_ = FlowFor(client.right);
  for (const Run& run : flow_.runs) {
    const Segment& segment = segments_[run.segment];
    // A link segment without an address is drawn as plain text and never counts as hovered.
    const bool link = segment.link && !segment.address.empty();
    const bool hot = link && segment.address == hovered_;
    ::SelectObject(dc, hot ? underlined_ : font_);
    ::SetTextColor(dc, link ? linkColour_ : textColour_);
    ::TextOutW(dc, run.rect.left, run.rect.top, run.text.c_str(), static_cast<int>(run.text.size()));
    // Each run of the focused link gets its own focus rectangle, one pixel wider on each side.
    if (focused_ >= 0 && run.segment == links_[focused_]) {
      // The keyboard's place, drawn in the text's colour (a focus rectangle inverts).
      RECT around{run.rect.left - 1, run.rect.top, run.rect.right + 1, run.rect.bottom};
      ::SetTextColor(dc, textColour_);
      ::SetBkColor(dc, background());
      ::DrawFocusRect(dc, &around);
    }
  }
}

// What the dialog manager leaves to the text: Tab while another link of it
// comes next, Enter and Space for the focused link.
LRESULT HyperTextLink::DialogCode(const MSG* message) const {
  // Asks for Tab only while NextLinkFocus finds another link in that direction, so Tab on the last
  // link moves on to the next control. Enter is wanted so the dialog does not give it to its
  // default button.
  LRESULT code = DLGC_WANTCHARS;
  if (!message || message->message != WM_KEYDOWN) return code;
  if (message->wParam == VK_TAB && focused_ >= 0 &&
      NextLinkFocus(focused_, static_cast<int>(links_.size()), ::GetKeyState(VK_SHIFT) < 0) >= 0) {
    code |= DLGC_WANTTAB;
  }
  if (message->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
  return code;
}

void HyperTextLink::FocusLink(int link) {
  // Refreshes and announces only on a real change. -1 clears the focus without any announcement,
  // and readers get the 1-based id.
  if (link == focused_) return;
  focused_ = link;
  Refresh();
  if (link >= 0) {
    AnnounceFocus(window_, link + 1);
    Trace("focus", segments_[links_[link]].address);
  }
}

void HyperTextLink::UpdateHover(int x, int y) {
  // The cursor follows the link under the point; the control repaints only when the hovered
  // address changes.
  const std::wstring address = LinkAt(segments_, flow_, x, y);
  ::SetCursor(::LoadCursorW(nullptr, address.empty() ? IDC_ARROW : IDC_HAND));
  if (address != hovered_) {
    hovered_ = address;
    Refresh();
  }
}

LRESULT HyperTextLink::Handle(UINT message, WPARAM w, LPARAM l) {
  // Mouse positions are signed 16-bit values, so the casts keep negative coordinates that arrive
  // while the mouse is captured.
  const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
  switch (message) {
    case WM_SETCURSOR:
      // Over a link the hand is kept; elsewhere the default cursor handling applies.
      if (!hovered_.empty()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: {
      UpdateHover(x, y);
      // WM_MOUSELEAVE is sent once per request, so the request is renewed on every move.
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
      ::TrackMouseEvent(&track);
      return 0;
    }
    case WM_MOUSELEAVE:
      // While the mouse is captured the hover stays, so releasing over the link can still open it.
      if (::GetCapture() != window_ && !hovered_.empty()) {
        hovered_.clear();
        Refresh();
      }
      return 0;
    case WM_LBUTTONDOWN:
      UpdateHover(x, y);
      // click_ records the press. Capture is taken only when a link was pressed, so the release
      // arrives here even outside the window.
      click_.Down(hovered_);
      if (click_.pressed()) ::SetCapture(window_);
      return 0;
    case WM_LBUTTONDBLCLK:
      // A double click arrives as down, up, double click, up: the second
      // pair opens nothing, so the link opens once.
      afterDoubleClick_ = true;
      return 0;
    case WM_LBUTTONUP: {
      UpdateHover(x, y);
      // click_ decides from the pressed and released addresses what to open; an empty result opens
      // nothing.
      const std::wstring address = click_.Up(hovered_);
      if (::GetCapture() == window_) ::ReleaseCapture();
      if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return 0;
      }
      if (!address.empty()) Open(address);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing capture ends the click with nothing released on.
      click_.Up(L"");
      return 0;
    case WM_GETDLGCODE:
      return DialogCode(reinterpret_cast<const MSG*>(l));
    case WM_SETFOCUS:
      // Tab brings it to the first link, Shift+Tab to the last.
      FocusLink(NextLinkFocus(-1, static_cast<int>(links_.size()), ::GetKeyState(VK_SHIFT) < 0));
      return 0;
    case WM_KILLFOCUS:
      FocusLink(-1);
      return 0;
    case WM_KEYDOWN:
      if (w == VK_TAB) {
        const int next = NextLinkFocus(focused_, static_cast<int>(links_.size()), ::GetKeyState(VK_SHIFT) < 0);
        if (next >= 0) FocusLink(next);
      } else if ((w == VK_RETURN || w == VK_SPACE) && !(l & (1 << 30)) && focused_ >= 0) {
        Open(segments_[links_[focused_]].address);  // a key held down opens it once
      }
      return 0;
    default:
      break;
  }
  // Painting and all other messages go to PaintedControl.
  return PaintedControl::Handle(message, w, l);
}

}  // namespace ui
