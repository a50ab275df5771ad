#include "ui/hyper_text_link_win.h"

#include "ui/ui_trace.h"

namespace ui {
namespace {

constexpr wchar_t kClass[] = L"NebrixHyperTextLink";

Layout::Size Extent(HDC dc, HFONT font, std::wstring_view text) {
  ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}

}  // namespace

HyperTextLinkWin::HyperTextLinkWin(HWND parent, const RECT& rect, HFONT font, const std::wstring& text, Opener open)
    : font_(font), segments_(ParseLinkMarkup(text)), open_(std::move(open)) {
  static const ATOM registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_DBLCLKS;
    type.lpfnWndProc = WindowProcedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kClass;
    return ::RegisterClassExW(&type);
  }();
  LOGFONTW underlined{};
  ::GetObjectW(font, sizeof underlined, &underlined);
  underlined.lfUnderline = TRUE;
  underlined_ = ::CreateFontIndirectW(&underlined);
  if (!registered) return;
  window_ = ::CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent, nullptr, ::GetModuleHandleW(nullptr), this);
}

HyperTextLinkWin::~HyperTextLinkWin() {
  if (window_) ::DestroyWindow(window_);
  if (underlined_) ::DeleteObject(underlined_);
}

void HyperTextLinkWin::SetText(const std::wstring& text) {
  segments_ = ParseLinkMarkup(text);
  hovered_.clear();
  ::InvalidateRect(window_, nullptr, TRUE);
}

void HyperTextLinkWin::SetColours(COLORREF text, COLORREF link) {
  textColour_ = text;
  linkColour_ = link;
  ::InvalidateRect(window_, nullptr, TRUE);
}

Flow HyperTextLinkWin::FlowFor(int width) const {
  const HDC dc = ::GetDC(window_);
  Flow flow = FlowText(segments_, width, [this, dc](std::wstring_view text, bool) { return Extent(dc, font_, text); });
  ::ReleaseDC(window_, dc);
  return flow;
}

Layout::Size HyperTextLinkWin::MeasureWrapped(int maximumWidth) const { return FlowFor(maximumWidth).extent; }

std::vector<std::pair<std::wstring, POINT>> HyperTextLinkWin::LinkPoints() const {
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

void HyperTextLinkWin::Paint(HDC dc) {
  RECT client;
  ::GetClientRect(window_, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  flow_ = FlowFor(client.right);
  ::SetBkMode(dc, TRANSPARENT);
  for (const Run& run : flow_.runs) {
    const Segment& segment = segments_[run.segment];
    const bool link = segment.link && !segment.address.empty();
    const bool hot = link && segment.address == hovered_;
    ::SelectObject(dc, hot ? underlined_ : font_);
    ::SetTextColor(dc, link ? linkColour_ : textColour_);
    ::TextOutW(dc, run.rect.left, run.rect.top, run.text.c_str(), static_cast<int>(run.text.size()));
  }
}

void HyperTextLinkWin::UpdateHover(int x, int y) {
  const std::wstring address = LinkAt(segments_, flow_, x, y);
  ::SetCursor(::LoadCursorW(nullptr, address.empty() ? IDC_ARROW : IDC_HAND));
  if (address != hovered_) {
    hovered_ = address;
    ::InvalidateRect(window_, nullptr, TRUE);
  }
}

LRESULT CALLBACK HyperTextLinkWin::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<HyperTextLinkWin*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<HyperTextLinkWin*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->Handle(message, w, l) : ::DefWindowProcW(window, message, w, l);
}

LRESULT HyperTextLinkWin::Handle(UINT message, WPARAM w, LPARAM l) {
  const int x = static_cast<short>(LOWORD(l)), y = static_cast<short>(HIWORD(l));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(window_, &paint);
      Paint(dc);
      ::EndPaint(window_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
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
        ::InvalidateRect(window_, nullptr, TRUE);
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
  return ::DefWindowProcW(window_, message, w, l);
}

}  // namespace ui
