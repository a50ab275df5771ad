#include "ui/setup_dialog_win.h"

#include <commctrl.h>

#include <algorithm>

#include "auth/click_redirect.h"
#include "diag/error_report.h"
#include "platform/message_box.h"
#include "strings/localized_strings.h"
#include "sys/windows_version.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"
#include "ui/placement.h"
#include "ui/progress_layout.h"
#include "ui/ui_trace.h"

namespace ui {
namespace {

namespace activity = telemetry::activity;

constexpr wchar_t kWindowClass[] = L"NebrixDiskSetupWizard";
constexpr UINT_PTR kSlideTimer = 1;
constexpr UINT kSlideMilliseconds = 10'000;
constexpr UINT kMarqueeMilliseconds = 50;
constexpr int kRange = 65535;
constexpr int kOfferIds[] = {1000, 1001, 1002};
constexpr COLORREF kText = RGB(36, 36, 36);

RECT ToRect(const Layout::Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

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

void DrawTextIn(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT rect) {
  ::SelectObject(dc, font);
  ::SetTextColor(dc, colour);
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_WORDBREAK | DT_NOPREFIX);
}

}  // namespace

SetupDialogWin::SetupDialogWin(setup::SetupParams params, WizardOptions options)
    : params_(std::move(params)),
      options_(std::move(options)),
      language_(options_.language.empty() ? strings::CurrentLanguage() : options_.language),
      resolution_(Layout::ScreenResolution()) {
  if (params_.rootFolder.empty()) params_.rootFolder = DefaultRootFolder();
}

SetupDialogWin::~SetupDialogWin() {
  for (HFONT font : {dialogFont_, titleFont_, textFont_, headingFont_}) {
    if (font) ::DeleteObject(font);
  }
}

bool SetupDialogWin::Create() {
  static const ATOM registered = [] {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = WindowProcedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hIcon = ::LoadIconW(type.hInstance, MAKEINTRESOURCEW(128));
    type.hIconSm = static_cast<HICON>(::LoadImageW(type.hInstance, MAKEINTRESOURCEW(128), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    type.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&type);
  }();
  if (!registered) return false;
  StartGdiPlus();
  MakeFonts();

  const bool modern = sys::GetWindowsVersion().first >= 6;
  logo_ = ScaleForScreen(LoadPicture(language_ == L"ru" || language_ == L"uk" ? 1102 : 1101), resolution_.x);
  // Each picture is scaled for the screen once, here, not at every change.
  const auto slide = [this](int title, int text, int picture) {
    slides_.push_back({title, text, ScaleForScreen(LoadPicture(picture), resolution_.x)});
  };
  slide(1602, 1601, 1200);
  if (modern) slide(1604, 1603, 1202);
  slide(1606, 1605, 1201);

  const std::wstring caption = strings::LoadString(1140);
  window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, caption.c_str(),
                              WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (!window_) return false;
  bar_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 10, 10, window_,
                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, kRange);
  ShowSlide(0);
  SetBarPosition(0);  // the bar shows 0..65535 until the engine says otherwise
  StartMarquee();
  ::SetTimer(window_, kSlideTimer, kSlideMilliseconds, nullptr);

  // The client area the page needs, centred on the screen.
  RECT frame{0, 0, pageSize_.width, pageSize_.height};
  ::AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_CONTROLPARENT);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);

  dispatcher_.Bind([window = window_] { ::PostMessageW(window, kDrainMessage, 0, 0); }, this);
  setup::SetupOptions engine = options_.engine;
  if (engine.language.empty()) engine.language = language_;
  engine_ = std::make_shared<setup::SetupManager>(&dispatcher_, params_, /*silent=*/false, std::move(engine));
  if (!engine_->Start()) engine_.reset();
  Trace("wizard", caption);
  return true;
}

void SetupDialogWin::MakeFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // The desktop's message font, as large at the wizard's resolution as it
  // is at the screen's (they differ when NEBRIX_DPI sets another).
  LOGFONTW base = metrics.lfMessageFont;
  const HDC screen = ::GetDC(nullptr);
  const int screenDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  if (screenDpi > 0) base.lfHeight = ::MulDiv(base.lfHeight, resolution_.y, screenDpi);
  const bool modern = sys::GetWindowsVersion().first >= 6;
  dialogFont_ = ::CreateFontIndirectW(&base);
  // The faces of the design when installed; otherwise the system's choice.
  titleFont_ = FontLike(base, modern ? L"Segoe UI" : L"Tahoma", Layout::Scale(18, resolution_.y),
                        modern ? FW_NORMAL : FW_MEDIUM);
  textFont_ = FontLike(base, modern ? L"Segoe UI Light" : L"Tahoma", Layout::Scale(13, resolution_.y), FW_NORMAL);
  const int baseHeight = base.lfHeight < 0 ? -base.lfHeight : base.lfHeight;
  headingFont_ = FontLike(base, nullptr, baseHeight + DpY(3), FW_NORMAL);
}

Layout::Size SetupDialogWin::MeasureText(HFONT font, const std::wstring& text, int width) const {
  const HDC dc = ::GetDC(window_);
  ::SelectObject(dc, font);
  RECT rect{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  ::ReleaseDC(window_, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void SetupDialogWin::ShowSlide(std::size_t index) {
  current_ = index;
  LayOutProgressPage();
  ::InvalidateRect(window_, nullptr, FALSE);
  Trace("slide", strings::LoadString(slides_[index].title));
}

void SetupDialogWin::LayOutProgressPage() {
  const Slide& slide = slides_[current_];
  const SIZE logo = PictureSize(logo_), picture = PictureSize(slide.picture);
  const std::wstring title = strings::LoadString(slide.title), text = strings::LoadString(slide.text);
  ProgressLayoutInput input{{logo.cx, logo.cy},
                            {picture.cx, picture.cy},
                            [this, title](int width) { return MeasureText(titleFont_, title, width); },
                            [this, text](int width) { return MeasureText(textFont_, text, width); }};
  const ProgressLayout placed = ui::LayOutProgressPage(resolution_, input);
  logoRect_ = ToRect(placed.logo);
  titleRect_ = ToRect(placed.title);
  textRect_ = ToRect(placed.text);
  labelRect_ = ToRect(placed.label);
  pictureRect_ = ToRect(placed.picture);
  pageSize_ = placed.page;
  ::MoveWindow(bar_, placed.bar.left, placed.bar.top, placed.bar.width(), placed.bar.height(), TRUE);
}

void SetupDialogWin::SetBarPosition(int position) {
  StopMarquee();
  position_ = std::clamp(position, 0, kRange);
  ::SendMessageW(bar_, PBM_SETPOS, position_, 0);
  RefreshPercentage();
}

void SetupDialogWin::StartMarquee() {
  if (!bar_) return;
  marquee_ = true;
  ::SetWindowLongPtrW(bar_, GWL_STYLE, ::GetWindowLongPtrW(bar_, GWL_STYLE) | PBS_MARQUEE);
  ::SendMessageW(bar_, PBM_SETMARQUEE, TRUE, kMarqueeMilliseconds);
  RefreshPercentage();
}

void SetupDialogWin::StopMarquee() {
  if (!bar_ || !marquee_) return;
  marquee_ = false;
  ::SendMessageW(bar_, PBM_SETMARQUEE, FALSE, 0);
  ::SetWindowLongPtrW(bar_, GWL_STYLE, ::GetWindowLongPtrW(bar_, GWL_STYLE) & ~PBS_MARQUEE);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, kRange);
  ::SendMessageW(bar_, PBM_SETPOS, position_, 0);
  RefreshPercentage();
}

void SetupDialogWin::RefreshPercentage() {
  const std::wstring text = marquee_ ? L"" : std::to_wstring(static_cast<long long>(position_) * 100 / kRange) + L"%";
  if (text == percentage_) return;
  percentage_ = text;
  ::InvalidateRect(window_, &labelRect_, FALSE);
  Trace("percentage", text);
}

void SetupDialogWin::Paint(HDC target) {
  RECT client;
  ::GetClientRect(window_, &client);
  // Drawn off the screen first, so that a slide change does not flicker.
  const HDC dc = ::CreateCompatibleDC(target);
  const HBITMAP canvas = ::CreateCompatibleBitmap(target, client.right, client.bottom);
  const HGDIOBJ previous = ::SelectObject(dc, canvas);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  const COLORREF text = ::GetSysColor(COLOR_WINDOW) == RGB(255, 255, 255) ? kText : ::GetSysColor(COLOR_WINDOWTEXT);
  if (progressPage_) {
    const Slide& slide = slides_[current_];
    DrawPicture(dc, logo_, logoRect_.left, logoRect_.top);
    DrawTextIn(dc, titleFont_, text, strings::LoadString(slide.title), titleRect_);
    DrawTextIn(dc, textFont_, text, strings::LoadString(slide.text), textRect_);
    DrawTextIn(dc, dialogFont_, text, percentage_, labelRect_);
    DrawPicture(dc, slide.picture, pictureRect_.left, pictureRect_.top);
  } else {
    // The strip of the buttons along the bottom edge.
    RECT strip{0, client.bottom - DpY(39), client.right, client.bottom};
    ::FillRect(dc, &strip, ::GetSysColorBrush(COLOR_BTNFACE));
    DrawPicture(dc, partnerLogo_, partnerLogoRect_.left, partnerLogoRect_.top);
    DrawTextIn(dc, headingFont_, ::GetSysColor(COLOR_WINDOWTEXT), heading_, headingRect_);
  }
  ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::SelectObject(dc, previous);
  ::DeleteObject(canvas);
  ::DeleteDC(dc);
  if (!painted_) {
    painted_ = true;
    Trace("painted");
  }
}

LRESULT CALLBACK SetupDialogWin::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<SetupDialogWin*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<SetupDialogWin*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->Handle(message, w, l) : ::DefWindowProcW(window, message, w, l);
}

LRESULT SetupDialogWin::Handle(UINT message, WPARAM w, LPARAM l) {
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
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      ::SetBkColor(reinterpret_cast<HDC>(w), ::GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    case WM_TIMER:
      if (w == kSlideTimer && progressPage_) ShowSlide((current_ + 1) % slides_.size());
      return 0;
    case WM_CLOSE:
      CloseRequested();
      return 0;
    case WM_COMMAND:
      if (LOWORD(w) == IDCANCEL) {
        CloseRequested();  // Escape
      } else if (LOWORD(w) == IDOK && finish_) {
        OnFinish();
      } else if (HIWORD(w) == BN_CLICKED && LOWORD(w) >= kOfferIds[0] && LOWORD(w) <= kOfferIds[2]) {
        OnOfferClicked();
      }
      return 0;
    case kDrainMessage:
      if (questionsOpen_ == 0) dispatcher_.Drain();  // else the question's end drains
      return 0;
    case kDestroyMessage:
      ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      OnDestroyed();
      return 0;
    default:
      return ::DefWindowProcW(window_, message, w, l);
  }
}

void SetupDialogWin::OnStateChanged(SetupState state) {
  state_ = state;
  if (!progressPage_) {
    if (const int text = HeadingText(state); text != 0) {
      heading_ = strings::LoadString(text);
      ::InvalidateRect(window_, &headingRect_, FALSE);
    }
  }
  // Nothing may close the wizard while the installer is being started.
  ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE,
                   MF_BYCOMMAND | (CloseButtonEnabled(state) ? MF_ENABLED : MF_GRAYED));
  Trace("state", std::to_wstring(state));
  if (state == ISetupEvents::Finished) CloseWizard();
}

void SetupDialogWin::OnProgress(std::int32_t position) {
  if (!progressPage_) return;
  if (position == -1) {
    StartMarquee();
  } else {
    SetBarPosition(position);
  }
}

void SetupDialogWin::OnError(SetupError error) {
  StopMarquee();
  ::KillTimer(window_, kSlideTimer);
  Trace("error", std::to_wstring(error));
  const ErrorReaction reaction = ReactionTo(error);
  if (reaction.activity != 0) telemetry::CountEvent(reaction.activity);
  if (reaction.reportQuestion != 0) {
    Trace("report-question", std::to_wstring(reaction.reportQuestion));
    Ask([this, &reaction] { diag::AskForReport(reaction.reportQuestion, options_.clickHost); });
  } else {
    Trace("message", strings::LoadString(reaction.text));
    Ask([&reaction] {
      return platform::ShowMessageBox(strings::LoadString(reaction.text), strings::LoadString(reaction.caption),
                                      {reaction.icon});
    });
  }
  CloseWizard();
}

void SetupDialogWin::OnPartnerProducts(PartnerProductMode mode) { BuildPartnerPage(mode); }

void SetupDialogWin::CloseRequested() {
  const CloseStep step = CloseStepFor(closing_, questionsOpen_, state_, engine_ != nullptr);
  if (step == CloseStep::Ignore) return;
  if (step == CloseStep::AskFirst) {
    engine_->Pause();
    Trace("message", strings::LoadString(1040));
    const auto answer = Ask([] {
      return platform::ShowMessageBox(
          strings::LoadString(1040), strings::LoadString(1140),
          {platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No});
    });
    engine_->Resume();
    Trace("answer", answer == platform::MessageResult::Yes ? L"yes" : L"no");
    // What the engine reported meanwhile comes first.
    if (questionsOpen_ == 0) dispatcher_.Drain();
    if (!CloseAfterQuestion(closing_, state_, answer)) return;
  }
  if (engine_) engine_->Cancel();  // aborts a running transfer at once
  telemetry::CountEvent(activity::kWizardClosed);
  closing_ = true;
  ::DestroyWindow(window_);
}

void SetupDialogWin::CloseWizard() {
  if (closing_) return;
  closing_ = true;
  ::PostMessageW(window_, kDestroyMessage, 0, 0);
}

void SetupDialogWin::OnDestroyed() {
  ::KillTimer(window_, kSlideTimer);
  dispatcher_.Unbind();
  int exitCode = 0;
  if (engine_) exitCode = static_cast<int>(engine_->Wait().value_or(0));
  Trace("closed", std::to_wstring(exitCode));
  if (options_.onClosed) options_.onClosed(exitCode);
}

void SetupDialogWin::BuildPartnerPage(int mode) {
  progressPage_ = false;
  ::KillTimer(window_, kSlideTimer);
  if (bar_) ::DestroyWindow(bar_);
  bar_ = nullptr;
  for (HWND& offer : offers_) {
    if (offer) ::DestroyWindow(offer);
    offer = nullptr;
  }
  if (finish_) ::DestroyWindow(finish_);
  const int right = PartnerPageWidth(resolution_);

  partnerLogo_ = LoadPicture(1100);
  const SIZE logo = PictureSize(partnerLogo_);
  partnerLogoRect_ = RECT{Dp(12), 25, Dp(12) + logo.cx, 25 + logo.cy};
  const int x = Dp(12) + logo.cx + Dp(12);

  int y = 25 - DpY(3);
  heading_ = strings::LoadString(1130);
  headingRect_ = RECT{x, y, right - Dp(10), y + DpY(29)};
  y += DpY(29);

  // The links open through the click counter.
  auto open = [host = options_.clickHost](const std::wstring& address) { auth::OpenInBrowser(address, host); };
  const bool highContrast = ::GetSysColor(COLOR_WINDOW) != RGB(255, 255, 255);
  const COLORREF text = highContrast ? ::GetSysColor(COLOR_WINDOWTEXT) : kText;
  const COLORREF link = highContrast ? ::GetSysColor(COLOR_HOTLIGHT) : RGB(21, 98, 239);
  hint_ = std::make_unique<HyperTextLinkWin>(window_, RECT{x, y, right - Dp(30), y + DpY(54)}, dialogFont_,
                                             strings::LoadString(HintText(true)), open);
  hint_->SetColours(text, link);
  const int hintHeight = std::max(DpY(54), hint_->MeasureWrapped(right - Dp(30) - x).height + DpY(8));
  ::MoveWindow(hint_->window(), x, y, right - Dp(30) - x, hintHeight, TRUE);
  y += hintHeight;

  std::wstring boxes;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (const Offer& offer : OffersFor(mode)) {
    const int width = right - Dp(10) - x;
    const std::wstring label = strings::LoadString(offer.text);
    HWND& box = offers_[offer.id - kOfferIds[0]];
    box = ::CreateWindowExW(0, L"BUTTON", label.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE,
                            0, 0, 10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(offer.id)), instance,
                            nullptr);
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), TRUE);
    ::SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    // Room for the box itself before the label.
    const int height = std::max(DpY(static_cast<int>((7 * offer.lines + 8) * 1.65)),
                                MeasureText(dialogFont_, label, width - DpY(28)).height + DpY(6));
    ::MoveWindow(box, x, y, width, height, TRUE);
    y += height;
    boxes += (boxes.empty() ? L"" : L",") + std::to_wstring(offer.id);
  }

  y += DpY(6);
  const bool manager = (mode & PartnerModeBrowserManager) != 0;
  licence_ = std::make_unique<HyperTextLinkWin>(window_, RECT{x, y, right - Dp(10), y + DpY(44)}, dialogFont_,
                                                strings::LoadString(LicenceText(mode)), open);
  licence_->SetColours(text, link);
  const int licenceHeight =
      std::max(DpY(manager ? 59 : 44), licence_->MeasureWrapped(right - Dp(10) - x).height + DpY(6));
  ::MoveWindow(licence_->window(), x, y, right - Dp(10) - x, licenceHeight, TRUE);
  y += licenceHeight;

  const std::wstring finishText = strings::LoadString(1080);
  const int finishWidth = std::max(Dp(75), MeasureText(dialogFont_, finishText, 1000).width + Dp(30));
  finish_ = ::CreateWindowExW(0, L"BUTTON", finishText.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              right - Dp(10) - finishWidth, y + (DpY(39) - DpY(26)) / 2, finishWidth, DpY(26), window_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
  ::SendMessageW(finish_, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), TRUE);

  RECT frame{0, 0, right, y + DpY(39)};
  ::AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_CONTROLPARENT);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
  // The whole window anew, its new controls included.
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::SetFocus(finish_);
  Trace("partner-page", boxes);
  // Where each box and link is on the screen, for a test that clicks it.
  for (const HyperTextLinkWin* rich : {hint_.get(), licence_.get()}) {
    for (const auto& [address, at] : rich->LinkPoints()) {
      Trace("link-at", std::to_wstring(at.x) + L" " + std::to_wstring(at.y) + L" " + address);
    }
  }
  for (HWND offer : offers_) {
    if (!offer) continue;
    RECT box;
    ::GetWindowRect(offer, &box);
    Trace("box", std::to_wstring(::GetDlgCtrlID(offer)) + L" " + std::to_wstring(box.left + DpY(8)) + L" " +
                     std::to_wstring((box.top + box.bottom) / 2));
  }
}

void SetupDialogWin::OnOfferClicked() {
  bool any = false;
  for (HWND offer : offers_) any = any || (offer && ::SendMessageW(offer, BM_GETCHECK, 0, 0) == BST_CHECKED);
  hint_->SetText(strings::LoadString(HintText(any)));
  Trace("hint", strings::LoadString(HintText(any)));
}

void SetupDialogWin::OnFinish() {
  if (!engine_) return;
  auto checked = [this](int i) { return offers_[i] && ::SendMessageW(offers_[i], BM_GETCHECK, 0, 0) == BST_CHECKED; };
  const std::uint32_t choice = PartnerChoice(checked(0), checked(1), checked(2));
  telemetry::CountEvent(choice != 0 ? activity::kOfferAccepted : activity::kOfferDeclined);
  Trace("finish", std::to_wstring(choice));
  engine_->SetPartnerSelection(choice);
  // The window stays, hidden, until the engine reports that it finished.
  ::ShowWindow(window_, SW_HIDE);
}

}  // namespace ui
