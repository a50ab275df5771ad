/*
 * Runs the Windows setup wizard as one top-level window. Create starts the setup engine and shows
 * its progress page, and BuildPartnerPage swaps in a partner-offer page when the engine asks for
 * one. Engine events reach the window through the dispatcher, which posts kDrainMessage; Handle
 * drains them only while no modal question is open, and Ask posts another drain when the last
 * question ends. Closing goes through CloseRequested (the user) or CloseWizard (the engine).
 * WM_DESTROY unbinds the dispatcher, waits for the engine's worker and passes its exit code to
 * options_.onClosed.
 */
#include "ui/setup_dialog_win.h"

#include <oleacc.h>

#include <algorithm>
#include <utility>

#include "auth/click_redirect.h"
#include "platform/message_box.h"
#include "strings/localized_strings.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"
#include "ui/error_reaction.h"
#include "ui/placement.h"
#include "ui/window_place_win.h"
#include "ui/ui_trace.h"

namespace ui {
namespace {

namespace activity = telemetry::activity;

// Command ids of the three offer check boxes. Handle tests a click against the first and last, and
// offers_ is indexed by id minus the first, so 1001 lands in offers_[1].
constexpr int kOfferIds[] = {1000, 1001, 1002};

// EnumChildWindows callback that forwards the colour change to one child; returning TRUE keeps the
// enumeration going over every child.
BOOL CALLBACK PassOnColourChange(HWND child, LPARAM) {
  ::SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
  return TRUE;
}
// Shared by window creation and FrameAround, so the frame computed for a client size matches the
// window actually made.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

// Loads icon 128 of the executable at the size given by two system metrics; LR_SHARED leaves the
// icon owned by the system, so nothing here destroys it.
HICON IconAt(int metricX, int metricY) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), IMAGE_ICON,
                                         ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY), LR_SHARED));
}

}  // namespace

// An empty language option falls back to the current language. The screen resolution is read once
// here, and OnDpiChanged replaces it later.
SetupDialog::SetupDialog(setup::SetupParams params, WizardOptions options)
    : params_(std::move(params)),
      options_(std::move(options)),
      language_(options_.language.empty() ? strings::CurrentLanguage() : options_.language),
      resolution_(Layout::ScreenResolution()) {
  // An empty root folder gets the default before Create builds the engine from params_.
  if (params_.rootFolder.empty()) params_.rootFolder = DefaultRootFolder();
}

SetupDialog::~SetupDialog() {
  // background_ may still be null when Create returned early.
  if (background_) ::DeleteObject(background_);
}

// The order matters. The window must exist before the icons, the message owner and the child
// pages. Fonts come before the progress page that measures with them. The page is sized and the
// window shown before the engine starts.
bool SetupDialog::Create() {
  StartGdiPlus();
  const std::wstring caption = strings::LoadString(1140);
  if (!CreateTargetWindow({kStyle, kExStyle, nullptr, 0, caption.c_str()})) return false;
  SetIcons();
  messageOwner_.emplace(window_);
  fonts_ = std::make_unique<WizardFonts>(resolution_);
  // Brush returned for WM_CTLCOLOR* and used to fill the background; ApplyColours replaces it.
  background_ = ::CreateSolidBrush(colours_.background);
  progressPage_ = std::make_unique<SetupProgressPage>(window_, language_, resolution_, *fonts_, colours_);
  progressPage_->AfterFirstPaint([] { Trace("painted"); });
  // The client area takes exactly the page's size. FitClientArea adds the frame and, on this first
  // call, centres the window.
  const Layout::Size page = progressPage_->PageSize();
  FitClientArea(page.width, page.height);
  Trace("page", std::to_wstring(page.width) + L"x" + std::to_wstring(page.height));
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);

  // The dispatcher's wake-up only posts kDrainMessage; the events themselves run later in Handle
  // on the window thread.
  dispatcher_.Bind([window = window_] { ::PostMessageW(window, kDrainMessage, 0, 0); }, this);
  // The engine's options are copied, so an empty language can take the wizard's without changing
  // options_.
  setup::SetupOptions engine = options_.engine;
  if (engine.language.empty()) engine.language = language_;
  engine_ = std::make_shared<setup::SetupManager>(&dispatcher_, params_, /*silent=*/false, std::move(engine));
  // An engine that fails to start is dropped. OnFinish then does nothing, OnDestroyed reports exit
  // code 0, and CloseStepFor sees no engine.
  if (!engine_->Start()) engine_.reset();
  Trace("wizard", caption);
  // True even when the engine failed to start; only a missing window returns false.
  return true;
}

// The icons of group 128 at the sizes the system shows them.
void SetupDialog::SetIcons() {
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(IconAt(SM_CXICON, SM_CYICON)));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(IconAt(SM_CXSMICON, SM_CYSMICON)));
}

// The window's outer size around a client area of width x height, with the
// frame of its resolution (the system's own before Windows 10 1607).
SIZE SetupDialog::FrameAround(int width, int height) const {
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  // A static local is initialised on the first call only, so the export is looked up once; the
  // pointer is null where user32 lacks it.
  static const auto adjustForDpi = reinterpret_cast<Adjust>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT frame{0, 0, width, height};
  // The DPI form is used with the vertical resolution. If it is missing or fails, the frame at the
  // system's own DPI is used instead.
  if (!adjustForDpi || !adjustForDpi(&frame, kStyle, FALSE, kExStyle, static_cast<UINT>(resolution_.y))) {
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  }
  // The frame rect grows outward into negative left and top, so its width and height are the outer
  // size: {-8,-31,408,308} gives 416x339.
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// A client area of width x height: the new window centred on its monitor's
// work area; later, where the user left it.
void SetupDialog::FitClientArea(int width, int height) {
  const SIZE outer = FrameAround(width, height);
  // The first call centres the window. Every later one, such as the resize for the partner page,
  // keeps the user's position and only pulls the window back onto the work area.
  const RECT at = placed_ ? KeptOnWorkArea(window_, outer.cx, outer.cy) : CentredOnWorkArea(outer.cx, outer.cy);
  placed_ = true;
  ::SetWindowPos(window_, nullptr, at.left, at.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window moved to a monitor of other scaling, or the scaling changed:
// fonts, pictures and layout anew for the new resolution, in the place
// Windows suggests.
void SetupDialog::OnDpiChanged(int dpiX, int dpiY, const RECT& suggested) {
  // Both axes are clamped into Layout's allowed range before anything is rescaled.
  resolution_ = {std::clamp(dpiX, Layout::kMinimumDpi, Layout::kMaximumDpi),
                 std::clamp(dpiY, Layout::kMinimumDpi, Layout::kMaximumDpi)};
  Layout::SetScreenResolution(resolution_);  // the questions asked from now on too
  // The old fonts stay alive in previousFonts until this method returns, while the pages are moved
  // over to the new ones.
  const auto previousFonts = std::exchange(fonts_, std::make_unique<WizardFonts>(resolution_));
  Layout::Size client;
  // Only one page exists at a time. BuildPartnerPage destroys the progress page, so a set
  // partnerMode_ with no progress page means the partner page is showing.
  if (progressPage_) {
    progressPage_->Rescale(resolution_, *fonts_);
    client = progressPage_->PageSize();
  } else if (partnerMode_ >= 0) {
    // The partner page is rebuilt at the new sizes; the call returns the client size that
    // BuildPartnerPage fitted.
    client = RebuildPartnerPage();
  }
  // The suggested rectangle supplies only the position. The size comes from the page at the new
  // resolution plus the frame at that resolution.
  const SIZE outer = FrameAround(client.width, client.height);
  ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Trace("dpi", std::to_wstring(resolution_.x) + L" " + std::to_wstring(client.width) + L"x" +
                   std::to_wstring(client.height));
}

// The system's colours changed (a high-contrast theme switched on or off):
// every part is coloured anew.
void SetupDialog::ApplyColours() {
  // Colours are read fresh, and the old brush is deleted before its replacement so one brush is
  // not leaked per change.
  colours_ = CurrentPageColours();
  if (background_) ::DeleteObject(background_);
  background_ = ::CreateSolidBrush(colours_.background);
  // Each part is null-checked because only the parts of the page currently shown exist.
  if (progressPage_) progressPage_->SetColours(colours_);
  if (partnerLogo_) partnerLogo_->SetBackground(colours_.background);
  if (heading_) {
    heading_->SetBackground(colours_.background);
    heading_->SetColour(colours_.text);
  }
  // The hint and licence links are recoloured alike; both are absent while the progress page
  // shows.
  for (HyperTextLink* rich : {hint_.get(), licence_.get()}) {
    if (!rich) continue;
    rich->SetBackground(colours_.background);
    rich->SetColours(colours_.text, colours_.link);
  }
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Trace("colours", colours_.highContrast ? L"high-contrast" : L"normal");
}

// Everything is drawn here because Handle swallows WM_ERASEBKGND.
void SetupDialog::Paint(HDC dc) {
  RECT client;
  ::GetClientRect(window_, &client);
  ::FillRect(dc, &client, background_);
  // stripHeight_ stays 0 until BuildPartnerPage sets it, so the progress page has no strip.
  if (stripHeight_ == 0) return;
  // The strip of the buttons along the bottom edge.
  RECT strip{0, client.bottom - stripHeight_, client.right, client.bottom};
  // A fresh brush for each paint, deleted right after use, so the strip follows colours_ without
  // another cached handle.
  const HBRUSH grey = ::CreateSolidBrush(colours_.strip);
  ::FillRect(dc, &strip, grey);
  ::DeleteObject(grey);
}

LRESULT SetupDialog::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      PaintWith([this](HDC dc) { Paint(dc); });
      return 0;
    case WM_ERASEBKGND:
      // Returning 1 reports the erase as done. Paint fills the whole client area anyway, so the
      // class background never flashes.
      return 1;
    // Static and button children draw their text on the page colours, and the returned brush fills
    // their backgrounds; the dialog keeps ownership of background_.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const HDC dc = reinterpret_cast<HDC>(w);
      ::SetBkColor(dc, colours_.background);
      ::SetTextColor(dc, colours_.text);
      return reinterpret_cast<LRESULT>(background_);
    }
    case WM_SYSCOLORCHANGE:
      // The common controls learn of it from their parent only.
      ::EnumChildWindows(window_, PassOnColourChange, 0);
      ApplyColours();
      return 0;
    // Only a high-contrast switch recolours; other setting changes are ignored here.
    case WM_SETTINGCHANGE:
      if (w == SPI_SETHIGHCONTRAST) ApplyColours();
      return 0;
    // The caption's close button goes through the same rules as Escape.
    case WM_CLOSE:
      CloseRequested();
      return 0;
    case WM_DPICHANGED:
      // wParam carries the new horizontal DPI in its low word and the vertical DPI in its high
      // word; lParam points at the rectangle Windows suggests.
      OnDpiChanged(LOWORD(w), HIWORD(w), *reinterpret_cast<const RECT*>(l));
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
    // Posted by CloseWizard, so the destruction runs after the handler that asked for it has
    // returned.
    case kDestroyMessage:
      ::DestroyWindow(window_);
      return 0;
    case WM_GETOBJECT:
      // A non-zero answer is the accessibility object's reply; zero leaves the request to the
      // default handling.
      if (const LRESULT answer = accessible_.Answer(window_, *this, w, l)) return answer;
      return WindowTarget::Handle(message, w, l);
    case WM_DESTROY:
      // The accessible object is cut off from the window before the run is wound up.
      accessible_.Disconnect();
      OnDestroyed();
      return 0;
    default:
      return WindowTarget::Handle(message, w, l);
  }
}

// Named by the same caption string as the window title.
AccessiblePart SetupDialog::DescribeSelf() const { return {strings::LoadString(1140), ROLE_SYSTEM_DIALOG}; }

void SetupDialog::OnStateChanged(SetupState state) {
  // The state is kept for CloseStepFor and CloseAfterQuestion, which decide what a close request
  // does.
  state_ = state;
  if (heading_) {
    // A state whose heading text is 0 leaves the heading unchanged. The heading exists only on the
    // partner page.
    if (const int text = HeadingText(state); text != 0) heading_->SetText(strings::LoadString(text));
  }
  // Nothing may close the wizard while the installer is being started.
  ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE,
                   MF_BYCOMMAND | (CloseButtonEnabled(state) ? MF_ENABLED : MF_GRAYED));
  Trace("state", std::to_wstring(state));
  // Finished closes through a posted destroy, so this handler returns first.
  if (state == ISetupEvents::Finished) CloseWizard();
}

void SetupDialog::OnProgress(std::int32_t position) {
  if (!progressPage_) return;
  // -1 means progress cannot be measured and switches the bar to a marquee; any other value is a
  // position.
  if (position == -1) {
    progressPage_->StartMarquee();
  } else {
    progressPage_->SetPosition(position);
  }
}

void SetupDialog::OnError(SetupError error) {
  // The animations stop before any error question appears.
  if (progressPage_) {
    progressPage_->StopMarquee();
    progressPage_->StopSlideShow();
  }
  // Any question ReactToError asks runs through Ask, so engine events wait until it is answered;
  // the wizard closes afterwards.
  ReactToError(error, options_.clickHost, [this](const std::function<void()>& question) { Ask(question); });
  CloseWizard();
}

void SetupDialog::OnPartnerProducts(PartnerProductMode mode) { BuildPartnerPage(mode); }

void SetupDialog::CloseRequested() {
  // CloseStepFor weighs an ongoing close, open questions, the state and whether an engine exists,
  // and answers ignore, ask first or close now.
  const CloseStep step = CloseStepFor(closing_, questionsOpen_, state_, engine_ != nullptr);
  if (step == CloseStep::Ignore) return;
  if (step == CloseStep::AskFirst) {
    // The engine stays paused while the question is open.
    engine_->Pause();
    Trace("message", strings::LoadString(1040));
    const auto answer = Ask([] {
      return platform::ShowMessageBox(
          strings::LoadString(1040), strings::LoadString(1140),
          {platform::MessageIcon::Warning, platform::MessageButtons::YesNo, platform::MessageResult::No});
    });
    // A Yes ends the run: the engine learns it before it may go on, so that
    // it never starts the installer once the user chose to quit.
    if (answer == platform::MessageResult::Yes) engine_->Cancel();
    engine_->Resume();
    Trace("answer", answer == platform::MessageResult::Yes ? L"yes" : L"no");
    // What the engine reported meanwhile comes first.
    if (questionsOpen_ == 0) dispatcher_.Drain();
    // CloseAfterQuestion decides from the closing flag, the state reached meanwhile and the answer
    // whether to go on closing.
    if (!CloseAfterQuestion(closing_, state_, answer)) return;
  }
  if (engine_) engine_->Cancel();  // aborts a running transfer at once
  telemetry::CountEvent(activity::kWizardClosed);
  // Set before DestroyWindow, so a CloseWizard or close request during destruction does nothing.
  closing_ = true;
  ::DestroyWindow(window_);
}

void SetupDialog::CloseWizard() {
  // Closing on the engine's behalf; a second call, or one after the user closed, does nothing.
  if (closing_) return;
  closing_ = true;
  ::PostMessageW(window_, kDestroyMessage, 0, 0);
}

void SetupDialog::OnDestroyed() {
  // Unbinding first stops further drain posts to a window that is going away.
  dispatcher_.Unbind();
  int exitCode = 0;
  // Wait blocks until the engine's worker returns. An empty result counts as exit code 0, as does
  // having no engine.
  if (engine_) exitCode = static_cast<int>(engine_->Wait().value_or(0));
  Trace("closed", std::to_wstring(exitCode));
  if (options_.onClosed) options_.onClosed(exitCode);
}

// The partner page built anew (at another resolution), the user's choices kept.
Layout::Size SetupDialog::RebuildPartnerPage() {
  // Check states are read before the boxes are destroyed; absent boxes count as unchecked.
  std::array<bool, 3> checked{};
  for (std::size_t i = 0; i < offers_.size(); ++i) {
    checked[i] = offers_[i] && ::SendMessageW(offers_[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
    // std::exchange nulls each slot as its window is destroyed, so BuildPartnerPage starts from
    // empty slots.
    if (offers_[i]) ::DestroyWindow(std::exchange(offers_[i], nullptr));
  }
  if (finish_) ::DestroyWindow(std::exchange(finish_, nullptr));
  partnerLogo_.reset();
  heading_.reset();
  hint_.reset();
  licence_.reset();
  // Builds every part again at the current resolution and fonts, with all boxes checked and the
  // hint worded for that.
  BuildPartnerPage(partnerMode_);
  bool any = false;
  for (std::size_t i = 0; i < offers_.size(); ++i) {
    if (!offers_[i]) continue;
    ::SendMessageW(offers_[i], BM_SETCHECK, checked[i] ? BST_CHECKED : BST_UNCHECKED, 0);
    any = any || checked[i];
  }
  // The hint is reworded after the restore because BuildPartnerPage always words it for checked
  // boxes. One box still checked keeps HintText(true); none gives HintText(false).
  hint_->SetText(strings::LoadString(HintText(any)));
  RECT client;
  ::GetClientRect(window_, &client);
  // The client size after BuildPartnerPage's FitClientArea, which OnDpiChanged wraps the frame
  // around.
  return {client.right, client.bottom};
}

void SetupDialog::BuildPartnerPage(int mode) {
  // The progress page goes for good. From here OnProgress does nothing, and OnDpiChanged rebuilds
  // this page instead.
  progressPage_.reset();
  partnerMode_ = mode;
  // right is the page width at this resolution; each part's right edge is measured back from it.
  const int right = PartnerPageWidth(resolution_);
  const BitmapPtr logo = LoadPicture(1100);
  const SIZE logoSize = PictureSize(logo);
  partnerLogo_ = std::make_unique<PositionImage>(window_, 0, logo);
  partnerLogo_->SetBackground(colours_.background);
  // The logo sits Dp(12) from the left at an unscaled top of 25; the text column starts Dp(12)
  // past the logo's right edge.
  partnerLogo_->Move({Dp(12), 25, Dp(12) + logoSize.cx, 25 + logoSize.cy});
  const int x = Dp(12) + logoSize.cx + Dp(12);

  int y = 25 - DpY(3);
  heading_ = std::make_unique<CPositionStatic>(window_, 0);
  heading_->SetFont(fonts_->heading);
  heading_->SetColour(colours_.text);
  heading_->SetBackground(colours_.background);
  heading_->SetText(strings::LoadString(1130));
  // The heading's height comes from Layout::HoldingText, given a design height, the heading's
  // wrapped height within its width and a margin.
  const int headingHeight =
      Layout::HoldingText(DpY(29), heading_->MeasureWrapped(right - Dp(10) - x).height, DpY(6));
  heading_->Move({x, y, right - Dp(10), y + headingHeight});
  y += headingHeight;

  // The links open through the click counter.
  auto open = [host = options_.clickHost](const std::wstring& address) { auth::OpenInBrowser(address, host); };
  // Builds one link at the current y. Its height is at least minimum, or its wrapped text plus
  // spare if taller, and it moves y past itself. y is captured by reference, so successive parts
  // stack.
  auto rich = [&](int text, int width, int minimum, int spare) {
    auto link = std::make_unique<HyperTextLink>(window_, RECT{x, y, x + width, y + minimum}, fonts_->dialog,
                                                strings::LoadString(text), open);
    link->SetBackground(colours_.background);
    link->SetColours(colours_.text, colours_.link);
    const int height = std::max(minimum, link->MeasureWrapped(width).height + spare);
    link->Move({x, y, x + width, y + height});
    y += height;
    return link;
  };
  // The hint is first worded for checked boxes, to match the boxes created checked below.
  hint_ = rich(HintText(true), right - Dp(30) - x, DpY(54), DpY(8));

  std::wstring boxes;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  for (const Offer& offer : OffersFor(mode)) {
    const int width = right - Dp(10) - x;
    const std::wstring label = strings::LoadString(offer.text);
    // The slot is chosen by id, so 1002 goes to offers_[2] even when 1001 is not offered.
    HWND& box = offers_[offer.id - kOfferIds[0]];
    box = ::CreateWindowExW(0, L"BUTTON", label.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE,
                            0, 0, 10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(offer.id)), instance,
                            nullptr);
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->dialog), TRUE);
    ::SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    // Room for the box itself before the label.
    const int height = std::max(DpY(static_cast<int>((7 * offer.lines + 8) * 1.65)),
                                MeasureText(window_, fonts_->dialog, label, width - DpY(28)).height + DpY(6));
    ::MoveWindow(box, x, y, width, height, TRUE);
    // Each box's height is the larger of a line-count design height and the measured label plus
    // DpY(6). Two lines give DpY(static_cast<int>(22 * 1.65)) = DpY(36).
    y += height;
    // Comma-separated ids of the boxes shown, such as "1000,1002", for the trace.
    boxes += (boxes.empty() ? L"" : L",") + std::to_wstring(offer.id);
  }

  y += DpY(6);
  // A browser-manager mode gets a taller minimum height for the licence text.
  const bool manager = (mode & PartnerModeBrowserManager) != 0;
  licence_ = rich(LicenceText(mode), right - Dp(10) - x, DpY(manager ? 59 : 44), DpY(6));

  const std::wstring finishText = strings::LoadString(1080);
  const Layout::Size finishTextSize = MeasureText(window_, fonts_->dialog, finishText, 1000);
  // The button is at least Dp(75) wide, or its text plus Dp(30) when that is wider.
  const int finishWidth = std::max(Dp(75), finishTextSize.width + Dp(30));
  const int finishHeight = Layout::HoldingText(DpY(26), finishTextSize.height, DpY(10));
  // The strip holds the button, and the button is centred in it: a strip 39 high and a button 26
  // high put the button 6 below the strip's top.
  stripHeight_ = Layout::HoldingText(DpY(39), finishHeight, DpY(13));
  finish_ = ::CreateWindowExW(0, L"BUTTON", finishText.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              right - Dp(10) - finishWidth, y + (stripHeight_ - finishHeight) / 2, finishWidth, finishHeight,
                              window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
  ::SendMessageW(finish_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_->dialog), TRUE);

  // The client area gets the page width and reaches down to the strip's bottom; since the window
  // was placed before, it stays where the user left it.
  FitClientArea(right, y + stripHeight_);
  // The whole window anew, its new controls included.
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::SetFocus(finish_);
  TracePartnerPage(boxes);
}

// Where each box and link is on the screen, for a test that clicks it.
void SetupDialog::TracePartnerPage(const std::wstring& boxes) {
  Trace("partner-page", boxes);
  for (const HyperTextLink* rich : {hint_.get(), licence_.get()}) {
    // LinkPoints gives each link's address and a point on it.
    for (const auto& [address, at] : rich->LinkPoints()) {
      Trace("link-at", std::to_wstring(at.x) + L" " + std::to_wstring(at.y) + L" " + address);
    }
  }
  for (HWND offer : offers_) {
    if (!offer) continue;
    RECT box;
    ::GetWindowRect(offer, &box);
    // Each box is traced at screen x left + DpY(8), beside its left edge, and at its vertical
    // middle.
    Trace("box", std::to_wstring(::GetDlgCtrlID(offer)) + L" " + std::to_wstring(box.left + DpY(8)) + L" " +
                     std::to_wstring((box.top + box.bottom) / 2));
  }
}

void SetupDialog::OnOfferClicked() {
  bool any = false;
  // The hint is worded for at least one box checked versus none.
  for (HWND offer : offers_) any = any || (offer && ::SendMessageW(offer, BM_GETCHECK, 0, 0) == BST_CHECKED);
  hint_->SetText(strings::LoadString(HintText(any)));
  Trace("hint", strings::LoadString(HintText(any)));
}

void SetupDialog::OnFinish() {
  // Without an engine there is nobody to tell, so Finish does nothing.
  if (!engine_) return;
  // Index i is the slot for id 1000 + i; an absent box counts as unchecked.
  auto checked = [this](int i) { return offers_[i] && ::SendMessageW(offers_[i], BM_GETCHECK, 0, 0) == BST_CHECKED; };
  const std::uint32_t choice = PartnerChoice(checked(0), checked(1), checked(2));
  // A choice of 0 counts as declined and any other as accepted.
  telemetry::CountEvent(choice != 0 ? activity::kOfferAccepted : activity::kOfferDeclined);
  Trace("finish", std::to_wstring(choice));
  engine_->SetPartnerSelection(choice);
  // The window stays, hidden, until the engine reports that it finished.
  ::ShowWindow(window_, SW_HIDE);
}

}  // namespace ui
