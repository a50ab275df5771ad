#include "ui/look_win.h"

#include <algorithm>
#include <cwchar>

#include "sys/windows_version.h"

namespace ui {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  if (::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
      (contrast.dwFlags & HCF_HIGHCONTRASTON)) {
    return true;
  }
  // A theme that is not called high contrast but paints windows dark counts too.
  return ::GetSysColor(COLOR_WINDOW) != kWhite;
}

HFONT FontLike(const LOGFONTW& base, const wchar_t* face, int height, int weight) {
  LOGFONTW font = base;
  if (face) {
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  }
  font.lfHeight = -height;
  font.lfWeight = weight;
  font.lfQuality = CLEARTYPE_QUALITY;
  return ::CreateFontIndirectW(&font);
}

// The desktop's text size in per cent (Windows 10's "Make text bigger"),
// 100 where there is no such setting. The system enlarges its own fonts by
// it; the faces of the design are enlarged here.
int TextScalePercent() {
  DWORD percent = 0, size = sizeof percent;
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor", RRF_RT_REG_DWORD,
                     nullptr, &percent, &size) != ERROR_SUCCESS) {
    return 100;
  }
  return std::clamp<int>(static_cast<int>(percent), 100, 225);
}

}  // namespace

PageColours CurrentPageColours() {
  if (HighContrastOn()) {
    return {::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_HOTLIGHT),
            ::GetSysColor(COLOR_BTNFACE), true};
  }
  return {kWhite, RGB(36, 36, 36), RGB(21, 98, 239), ::GetSysColor(COLOR_BTNFACE), false};
}

WizardFonts::WizardFonts(const Layout::Resolution& resolution) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // The message font is given at the screen's resolution; the wizard's may
  // differ (NEBRIX_DPI).
  LOGFONTW base = metrics.lfMessageFont;
  const HDC screen = ::GetDC(nullptr);
  const int screenDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  if (screenDpi > 0) base.lfHeight = ::MulDiv(base.lfHeight, resolution.y, screenDpi);
  const bool modern = sys::GetWindowsVersion().first >= 6;
  const int textScale = TextScalePercent();
  const auto sized = [&](int height) { return ::MulDiv(Layout::Scale(height, resolution.y), textScale, 100); };
  dialog = ::CreateFontIndirectW(&base);
  title = FontLike(base, modern ? L"Segoe UI" : L"Tahoma", sized(18), modern ? FW_NORMAL : FW_MEDIUM);
  text = FontLike(base, modern ? L"Segoe UI Light" : L"Tahoma", sized(13), FW_NORMAL);
  const int baseHeight = base.lfHeight < 0 ? -base.lfHeight : base.lfHeight;
  heading = FontLike(base, nullptr, baseHeight + Layout::Scale(3, resolution.y), FW_NORMAL);
}

WizardFonts::~WizardFonts() {
  for (HFONT font : {dialog, title, text, heading}) {
    if (font) ::DeleteObject(font);
  }
}

Layout::Size MeasureText(HWND window, HFONT font, const std::wstring& text, int width) {
  const HDC dc = ::GetDC(window);
  const HGDIOBJ previous = ::SelectObject(dc, font);
  RECT rect{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace ui
