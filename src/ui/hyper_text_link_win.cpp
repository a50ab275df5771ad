#include "ui/hyper_text_link_win.h"

#include "ui/ui_trace.h"

namespace ui {
namespace {

Layout::Size Extent(HDC dc, HFONT font, std::wstring_view text) {
  ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}

}  // namespace

HyperTextLink::HyperTextLink(HWND parent, const RECT& rect, HFONT font, const std::wstring& text, Opener open)
    : PaintedControl(parent, 0), font_(font), segments_(ParseLinkMarkup(text)), open_(std::move(open)) {
  LOGFONTW underlined{};
  ::GetObjectW(font, sizeof underlined, &underlined);
  underlined.lfUnderline = TRUE;
  underlined_ = ::CreateFontIndirectW(&underlined);
  Move({rect.left, rect.top, rect.right, rect.bottom});
}

HyperTextLink::~HyperTextLink() {
  if (underlined_) ::DeleteObject(underlined_);
}

void HyperTextLink::SetText(const std::wstring& text) {
  segments_ = ParseLinkMarkup(text);
  hovered_.clear();
  Refresh();
}

void HyperTextLink::SetColours(COLORREF text, COLORREF link) {
  textColour_ = text;
  linkColour_ = link;
  Refresh();
}

Flow HyperTextLink::FlowFor(int width) const {
  const HDC dc = ::GetDC(window_);
  Flow flow = FlowText(segments_, width, [this, dc](std::wstring_view text, bool) { return Extent(dc, font_, text); });
  ::ReleaseDC(window_, dc);
  return flow;
}

Layout::Size HyperTextLink::MeasureWrapped(int maximumWidth) const { return FlowFor(maximumWidth).extent; }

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

void HyperTextLink::Draw(HDC dc, const RECT& client) {
  flow_ = FlowFor(client.right);
  for (const Run& run : flow_.runs) {
    const Segment& segment = segments_[run.segment];
    const bool link = segment.link && !segment.address.empty();
    const bool hot = link && segment.address == hovered_;
    ::SelectObject(dc, hot ? underlined_ : font_);
    ::SetTextColor(dc, link ? linkColour_ : textColour_);
    ::TextOutW(dc, run.rect.left, run.rect.top, run.text.c_str(), static_cast<int>(run.text.size()));
  }
}

void HyperTextLink::UpdateHover(int x, int y) {
  const std::wstring address = LinkAt(segments_, flow_, x, y);
  ::SetCursor(::LoadCursorW(nullptr, address.empty() ? IDC_ARROW : IDC_HAND));
  if (address != hovered_) {
    hovered_ = address;
    Refresh();
  }
}

LRESULT HyperTextLink::Handle(UINT message, WPARAM w, LPARAM l) {
  const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
  switch (message) {
    case WM_SETCURSOR:
      if (!hovered_.empty()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: {
      UpdateHover(x, y);
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
      ::TrackMouseEvent(&track);
      return 0;
    }
    case WM_MOUSELEAVE:
      if (::GetCapture() != window_ && !hovered_.empty()) {
        hovered_.clear();
        Refresh();
      }
      return 0;
    case WM_LBUTTONDOWN:
      UpdateHover(x, y);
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
      const std::wstring address = click_.Up(hovered_);
      if (::GetCapture() == window_) ::ReleaseCapture();
      if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return 0;
      }
      if (!address.empty() && open_) {
        Trace("link", address);
        open_(address);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      click_.Up(L"");
      return 0;
    default:
      break;
  }
  return PaintedControl::Handle(message, w, l);
}

}  // namespace ui
