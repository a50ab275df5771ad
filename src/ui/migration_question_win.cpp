// The migration question on Windows: a dialog of its own in the style of a
// task dialog (the content on white, Continue and Cancel on a grey strip, in
// the order of the Linux question), modal, Escape answering Cancel (2). Its
// text is a static control, so that a screen reader reads it.
#include <windows.h>
#undef LoadString

#include <algorithm>
#include <string>

#include "strings/localized_strings.h"
#include "ui/layout.h"
#include "ui/migration_question.h"
#include "ui/ui_trace.h"
#include "ui/window_place_win.h"

namespace ui {
namespace {

// The window class registered once by Ask and named when the question window is created.
constexpr wchar_t kClass[] = L"NebrixDiskSetupQuestion";
// Cancel's button id. It is also the answer when the window is closed or set-up fails, and it
// equals IDCANCEL, so Escape through the dialog manager clicks it.
constexpr int kCancel = 2;
// The question's least width in dialog units. At four units per average character, a 7-pixel
// average character gives 266 * 7 / 4 = 465 pixels.
constexpr int kMinimumWidthDu = 266;

// State shared by Ask and the window procedure through GWLP_USERDATA. It lives on Ask's stack
// until the message loop has ended.
struct Question {
  HWND window = nullptr;
  HFONT font = nullptr;
  // The height of the grey strip at the client's bottom; WM_PAINT splits the client there.
  int stripHeight = 0;
  int answer = 0;  // 0 while open
};

// Paints the white panel and grey strip, colours the static text, and turns a click or close into
// an answer. It then destroys the window, so the loop in Ask stops.
LRESULT CALLBACK QuestionProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The Question pointer given as the creation parameter is stored here so that later messages
  // find it. Every case that uses q comes after creation.
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
  }
  auto* q = reinterpret_cast<Question*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(window, &paint);
      RECT client;
      ::GetClientRect(window, &client);
      // The panel ends stripHeight above the bottom: a 300-pixel client with a 42-pixel strip
      // gives a panel from 0 to 258 and a strip from 258 to 300.
      RECT panel{0, 0, client.right, client.bottom - q->stripHeight};
      RECT strip{0, panel.bottom, client.right, client.bottom};
      ::FillRect(dc, &panel, ::GetSysColorBrush(COLOR_WINDOW));
      ::FillRect(dc, &strip, ::GetSysColorBrush(COLOR_BTNFACE));
      ::EndPaint(window, &paint);
      return 0;
    }
    // The static text is drawn in window colours on the window brush, so it blends with the panel.
    // System colour brushes need no deleting.
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(w);
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_COMMAND:
      // Any clicked button other than Continue answers Cancel, including the IDCANCEL that Escape
      // sends.
      if (HIWORD(w) == BN_CLICKED) {
        q->answer = LOWORD(w) == kMigrationContinue ? kMigrationContinue : kCancel;
        ::DestroyWindow(window);
      }
      return 0;
    // The close box and Alt+F4 answer Cancel.
    case WM_CLOSE:
      q->answer = kCancel;
      ::DestroyWindow(window);
      return 0;
    default:
      return ::DefWindowProcW(window, message, w, l);
  }
}

// Shows the question and waits for its answer: 11 (Continue) or 2.
int Ask(const std::wstring& content) {
  // Registration happens on the first call only. If it fails, the atom stays 0 and every call
  // returns Cancel without showing anything.
  static const ATOM registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = QuestionProcedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hIcon = ::LoadIconW(type.hInstance, MAKEINTRESOURCEW(128));
    type.lpszClassName = kClass;
    return ::RegisterClassExW(&type);
  }();
  if (!registered) return kCancel;
  const Layout::Resolution resolution = Layout::ScreenResolution();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  Question q;
  // The message font as large at the question's resolution as at the
  // screen's (they differ when NEBRIX_DPI sets another).
  LOGFONTW font = metrics.lfMessageFont;
  const HDC screenDc = ::GetDC(nullptr);
  const int screenDpi = ::GetDeviceCaps(screenDc, LOGPIXELSY);
  ::ReleaseDC(nullptr, screenDc);
  // MulDiv rounds: a -12 height at a 96-dpi screen becomes -18 at 144 dpi.
  if (screenDpi > 0) font.lfHeight = ::MulDiv(font.lfHeight, resolution.y, screenDpi);
  // Ask owns this font and deletes it on both exits after the window exists, and on the
  // failed-creation path.
  q.font = ::CreateFontIndirectW(&font);

  // Dialog units from the font: four horizontal units per average character.
  const HDC screen = ::GetDC(nullptr);
  ::SelectObject(screen, q.font);
  TEXTMETRICW text{};
  ::GetTextMetricsW(screen, &text);
  // The larger of 266 dialog units and 400 scaled pixels: at 96 dpi with a 7-pixel average
  // character, max(465, 400) = 465.
  const int width = std::max<int>(kMinimumWidthDu * text.tmAveCharWidth / 4, Layout::Scale(400, resolution.x));
  const int margin = Layout::Scale(16, resolution.x);
  // The text is wrapped at the width less both margins, so its measured height decides the
  // window's height.
  RECT measured{0, 0, width - 2 * margin, 0};
  ::DrawTextW(screen, content.c_str(), static_cast<int>(content.size()), &measured,
              DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  const std::wstring cancel = strings::LoadString(1700), proceed = strings::LoadString(1701);
  SIZE cancelSize{}, proceedSize{};
  ::GetTextExtentPoint32W(screen, cancel.c_str(), static_cast<int>(cancel.size()), &cancelSize);
  ::GetTextExtentPoint32W(screen, proceed.c_str(), static_cast<int>(proceed.size()), &proceedSize);
  ::ReleaseDC(nullptr, screen);

  // Button heights grow with the desktop's text size.
  const int buttonHeight = Layout::HoldingText(Layout::Scale(23, resolution.y), text.tmHeight, Layout::Scale(8, resolution.y));
  q.stripHeight = Layout::HoldingText(Layout::Scale(42, resolution.y), buttonHeight, Layout::Scale(19, resolution.y));
  // Client height is the text between two margins plus the strip. AdjustWindowRectEx then grows it
  // to the outer frame for the caption and border.
  const int height = margin + measured.bottom + margin + q.stripHeight;
  RECT frame{0, 0, width, height};
  const DWORD style = WS_CAPTION | WS_SYSMENU;
  ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const std::wstring caption = strings::LoadString(1703);
  const RECT at = CentredOnWorkArea(frame.right - frame.left, frame.bottom - frame.top);
  // &q becomes the creation parameter that the procedure stores at WM_NCCREATE.
  q.window = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClass, caption.c_str(), style, at.left,
                               at.top, at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), &q);
  // Without a window no answer can arrive, so the font is freed and Cancel returned.
  if (!q.window) {
    ::DeleteObject(q.font);
    return kCancel;
  }
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const HWND words = ::CreateWindowExW(0, L"STATIC", content.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                       margin, margin, width - 2 * margin, measured.bottom, q.window, nullptr,
                                       instance, nullptr);
  ::SendMessageW(words, WM_SETFONT, reinterpret_cast<WPARAM>(q.font), FALSE);
  // Laid out from the right edge in their order, Cancel (the default)
  // rightmost; made left to right, so that Tab goes in reading order.
  const int top = height - q.stripHeight + (q.stripHeight - buttonHeight) / 2;
  // A button is at least 75 scaled pixels wide, otherwise its text plus 25: a 40-pixel text at 96
  // dpi gives max(75, 65) = 75.
  const auto widthFor = [&](LONG textWidth) {
    return std::max<int>(Layout::Scale(75, resolution.x), textWidth + Layout::Scale(25, resolution.x));
  };
  const int cancelWidth = widthFor(cancelSize.cx), proceedWidth = widthFor(proceedSize.cx);
  // Cancel ends one margin from the right edge; Continue sits 8 scaled pixels to its left.
  const int cancelLeft = width - margin - cancelWidth;
  const int proceedLeft = cancelLeft - Layout::Scale(8, resolution.x) - proceedWidth;
  HWND buttons[2] = {};
  // Continue is listed first, so it is created first and comes first in the Tab order. buttons[1]
  // is therefore Cancel, which receives the focus.
  const struct {
    int id;
    const std::wstring& text;
    int left, width;
    DWORD kind;
  } specs[] = {{kMigrationContinue, proceed, proceedLeft, proceedWidth, BS_PUSHBUTTON},
               {kCancel, cancel, cancelLeft, cancelWidth, BS_DEFPUSHBUTTON}};
  for (int i = 0; i < 2; ++i) {
    buttons[i] = ::CreateWindowExW(0, L"BUTTON", specs[i].text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | specs[i].kind,
                                   specs[i].left, top, specs[i].width, buttonHeight, q.window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(specs[i].id)), instance, nullptr);
    ::SendMessageW(buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(q.font), TRUE);
  }
  ::ShowWindow(q.window, SW_SHOW);
  ::SetForegroundWindow(q.window);
  ::SetFocus(buttons[1]);
  // The traces record the text, then each button's id and its centre in screen coordinates.
  Trace("task-dialog", content);
  for (HWND button : buttons) {
    RECT at;
    ::GetWindowRect(button, &at);
    Trace("task-button", std::to_wstring(::GetDlgCtrlID(button)) + L" " + std::to_wstring((at.left + at.right) / 2) +
                             L" " + std::to_wstring((at.top + at.bottom) / 2));
  }
  MSG message;
  // The loop stops once a handler sets an answer, or when GetMessage returns 0 or -1. In those two
  // cases the answer stays 0 and 0 is returned.
  while (q.answer == 0 && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The dialog manager: Tab, Enter (the default button) and Escape (IDCANCEL = 2).
    if (::IsWindow(q.window) && ::IsDialogMessageW(q.window, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::DeleteObject(q.font);
  Trace("task-dialog-result", std::to_wstring(q.answer));
  return q.answer;
}

}  // namespace

// The question's text is string 1702; the buttons use 1700 and 1701 and the caption uses 1703.
int ShowMigrationQuestion() { return Ask(strings::LoadString(1702)); }

}  // namespace ui
