/*
 * The Windows progress page: a window holding painted controls for the logo, slide title, text,
 * picture and percentage, plus a comctl32 progress bar. The constructor builds the slides, loads
 * the scaled pictures, sets fonts and colours, then shows the first slide with a marquee and
 * starts a ten-second timer that WM_TIMER answers with the next slide. LayOut feeds measured sizes
 * into the shared LayOutProgressPage and moves every child to its result. The bar is subclassed so
 * that a reader's WM_GETOBJECT is answered from the page's percentage.
 */
#include "ui/progress_page_win.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>

#include "strings/localized_strings.h"
#include "sys/windows_version.h"
#include "ui/progress_layout.h"
#include "ui/ui_trace.h"
#include "ui/wizard_rules.h"

namespace ui {
namespace {

// Id of the slide show's timer, checked in Handle's WM_TIMER.
constexpr UINT_PTR kSlideTimer = 1;
constexpr UINT kSlideMilliseconds = 10'000;
// Passed to PBM_SETMARQUEE as the interval between animation steps.
constexpr UINT kMarqueeMilliseconds = 50;

Layout::Size SizeOf(const BitmapPtr& picture) {
  const SIZE size = PictureSize(picture);
  return {size.cx, size.cy};
}

}  // namespace

// Member order matters here. logo_ is the first part built, and its initializer creates window_
// through CreatePageWindow. The parts declared after it therefore already have their parent
// window.
SetupProgressPage::SetupProgressPage(HWND parent, const std::wstring& language, const Layout::Resolution& resolution,
                                     const WizardFonts& fonts, const PageColours& colours)
    : resolution_(resolution),
      logoId_(language == L"ru" || language == L"uk" ? 1102 : 1101),
      background_(colours.background),
      logo_(CreatePageWindow(parent), 0),
      title_(window_, 0),
      text_(window_, 0),
      percentage_(window_, 0),
      picture_(window_, 0, nullptr, PositionImage::kRight | PositionImage::kBottom) {
  slides_.push_back({1602, 1601, 1200, nullptr});
  // The middle slide is added only where the major version is 6 or more, so older systems cycle
  // through two slides.
  if (sys::GetWindowsVersion().first >= 6) slides_.push_back({1604, 1603, 1202, nullptr});
  slides_.push_back({1606, 1605, 1201, nullptr});
  // Pictures are loaded before ShowSlide, whose LayOut measures them.
  LoadPictures();
  SetFonts(fonts);
  // Created at zero size, since ShowSlide's LayOut places it later. It is subclassed with this
  // page as reference data, so BarProcedure can reach barAnswer_ and barSource_.
  bar_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 0, 0, 0, 0, window_, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, kRange);
  ::SetWindowSubclass(bar_, BarProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
  // Readers follow the windows' order: top to bottom, the percentage and
  // the bar come before the slide.
  constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ::SetWindowPos(percentage_.window(), logo_.window(), 0, 0, 0, 0, kOrderOnly);
  ::SetWindowPos(bar_, percentage_.window(), 0, 0, 0, 0, kOrderOnly);
  SetColours(colours);
  ShowSlide(0);
  SetPosition(0);  // the bar shows 0..65535 until the engine says otherwise
  // The bar keeps position 0 under the marquee. Because SetPosition ran with the marquee off, its
  // StopMarquee call returned at once. StartMarquee now switches the bar to the moving look and
  // empties the label.
  StartMarquee();
  ::SetTimer(window_, kSlideTimer, kSlideMilliseconds, nullptr);
}

// The bar goes before the members its subclass reads (the page's own window,
// and the bar with it, would go only after them).
SetupProgressPage::~SetupProgressPage() {
  // bar_ is null only when its creation failed, and then there is nothing to destroy.
  if (bar_) ::DestroyWindow(bar_);
}

AccessiblePart SetupProgressPage::BarSource::DescribeSelf() const {
  // Progress-bar role, with the percentage label's text as its value (empty during the marquee),
  // marked read-only.
  return {L"", ROLE_SYSTEM_PROGRESSBAR, page->percentage(), STATE_SYSTEM_READONLY};
}

LRESULT CALLBACK SetupProgressPage::BarProcedure(HWND bar, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                                 DWORD_PTR data) {
  // The page pointer given to SetWindowSubclass in the constructor.
  auto* page = reinterpret_cast<SetupProgressPage*>(data);
  if (message == WM_GETOBJECT) {
    // A zero answer falls through to DefSubclassProc, so the bar's default handling answers
    // instead.
    if (const LRESULT answer = page->barAnswer_.Answer(bar, page->barSource_, w, l)) return answer;
  } else if (message == WM_NCDESTROY) {
    // At the bar's last message the answer is disconnected and the subclass removed, so no later
    // message reaches the page through this procedure.
    page->barAnswer_.Disconnect();
    ::RemoveWindowSubclass(bar, BarProcedure, 0);
  }
  return ::DefSubclassProc(bar, message, w, l);
}

// Each picture is scaled for the screen once, here, not at every change.
void SetupProgressPage::LoadPictures() {
  // Scaled by the horizontal resolution. Rescale calls this again, replacing the pictures made at
  // the old scale.
  logo_.SetImage(ScaleForScreen(LoadPicture(logoId_), resolution_.x));
  for (Slide& slide : slides_) slide.picture = ScaleForScreen(LoadPicture(slide.pictureId), resolution_.x);
}

void SetupProgressPage::SetFonts(const WizardFonts& fonts) {
  title_.SetFont(fonts.title);
  text_.SetFont(fonts.text);
  percentage_.SetFont(fonts.dialog);
  // Kept for measuring "100%" in LayOut.
  labelFont_ = fonts.dialog;
}

void SetupProgressPage::Rescale(const Layout::Resolution& resolution, const WizardFonts& fonts) {
  resolution_ = resolution;
  LoadPictures();
  SetFonts(fonts);
  // The picture on show is still the old scale's until it is replaced here.
  picture_.SetImage(slides_[current_].picture);
  LayOut();
}

HWND SetupProgressPage::CreatePageWindow(HWND parent) {
  // CreateTargetWindow sets window_, which the return hands to logo_'s constructor.
  CreateTargetWindow({WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent});
  return window_;
}

void SetupProgressPage::SetColours(const PageColours& colours) {
  background_ = colours.background;
  // An explicit initializer_list lets PositionImage and CPositionStatic go through one loop by
  // their shared base.
  for (PaintedControl* part : std::initializer_list<PaintedControl*>{&logo_, &title_, &text_, &percentage_, &picture_}) {
    part->SetBackground(colours.background);
  }
  for (CPositionStatic* label : {&title_, &text_, &percentage_}) label->SetColour(colours.text);
  // The logo's dark wordmark on a white plate where the page is dark.
  const COLORREF page = colours.background;
  // Set after the loop, so it overrides the page background for the logo alone.
  if (NeedsLightPlate(GetRValue(page), GetGValue(page), GetBValue(page))) logo_.SetBackground(RGB(255, 255, 255));
  ::InvalidateRect(window_, nullptr, TRUE);
}

void SetupProgressPage::ShowSlide(std::size_t index) {
  // Set first, because LayOut measures slides_[current_].picture.
  current_ = index;
  title_.SetText(strings::LoadString(slides_[index].title));
  text_.SetText(strings::LoadString(slides_[index].text));
  picture_.SetImage(slides_[index].picture);
  // Laid out again, because the new title and text can wrap to other heights.
  LayOut();
  Trace("slide", title_.text());
}

void SetupProgressPage::LayOut() {
  // Title and text go in as callbacks, so the layout can measure them at whatever width it
  // chooses. "100%" is measured with a maximum width of 1000.
  const ProgressLayoutInput input{SizeOf(logo_.image()), SizeOf(slides_[current_].picture),
                                  [this](int width) { return title_.MeasureWrapped(width); },
                                  [this](int width) { return text_.MeasureWrapped(width); },
                                  MeasureText(window_, labelFont_, L"100%", 1000)};
  const ProgressLayout placed = LayOutProgressPage(resolution_, input);
  logo_.Move(placed.logo);
  title_.Move(placed.title);
  text_.Move(placed.text);
  percentage_.Move(placed.label);
  picture_.Move(placed.picture);
  ::MoveWindow(bar_, placed.bar.left, placed.bar.top, placed.bar.width(), placed.bar.height(), TRUE);
  // page_ is what PageSize reports; the page window is then sized to it at the origin.
  page_ = placed.page;
  ::MoveWindow(window_, 0, 0, page_.width, page_.height, TRUE);
}

void SetupProgressPage::SetPosition(int position) {
  // Leaves marquee mode first, so the bar has its normal style again before the position is sent.
  StopMarquee();
  // Clamped: -5 shows 0% and 70000 shows 100%.
  position_ = std::clamp(position, 0, kRange);
  ::SendMessageW(bar_, PBM_SETPOS, position_, 0);
  RefreshPercentage();
}

void SetupProgressPage::StartMarquee() {
  // The PBS_MARQUEE style goes on the bar before PBM_SETMARQUEE starts the animation.
  marquee_ = true;
  ::SetWindowLongPtrW(bar_, GWL_STYLE, ::GetWindowLongPtrW(bar_, GWL_STYLE) | PBS_MARQUEE);
  ::SendMessageW(bar_, PBM_SETMARQUEE, TRUE, kMarqueeMilliseconds);
  RefreshPercentage();
}

void SetupProgressPage::StopMarquee() {
  // Returns at once when no marquee runs, so SetPosition can call this every time.
  if (!marquee_) return;
  marquee_ = false;
  ::SendMessageW(bar_, PBM_SETMARQUEE, FALSE, 0);
  ::SetWindowLongPtrW(bar_, GWL_STYLE, ::GetWindowLongPtrW(bar_, GWL_STYLE) & ~PBS_MARQUEE);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, kRange);
  ::SendMessageW(bar_, PBM_SETPOS, position_, 0);
  // With the style removed, the range and position were sent again so the bar shows position_ at
  // once; the label now shows its percentage.
  RefreshPercentage();
}

void SetupProgressPage::StopSlideShow() { ::KillTimer(window_, kSlideTimer); }

void SetupProgressPage::RefreshPercentage() {
  // Rounded down: 32767 * 100 / 65535 gives "49%". The text is empty during the marquee.
  const std::wstring text = marquee_ ? L"" : std::to_wstring(static_cast<long long>(position_) * 100 / kRange) + L"%";
  // An unchanged text skips the update, so readers are not told of a value that stayed the same.
  if (text == percentage_.text()) return;
  percentage_.SetText(text);
  // Readers hear the bar's new value, which BarSource takes from this label.
  AnnounceValueChange(bar_);
  Trace("percentage", text);
}

LRESULT SetupProgressPage::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_TIMER:
      // Wraps around: with three slides, index 0 follows index 2.
      if (w == kSlideTimer) ShowSlide((current_ + 1) % slides_.size());
      return 0;
    // Fills the whole client area with the page colour; returning 1 marks the background as
    // erased.
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(window_, &client);
      const HBRUSH brush = ::CreateSolidBrush(background_);
      ::FillRect(reinterpret_cast<HDC>(w), &client, brush);
      ::DeleteObject(brush);
      return 1;
    }
    // The slide timer goes with the window, so no WM_TIMER follows it.
    case WM_DESTROY:
      ::KillTimer(window_, kSlideTimer);
      return 0;
    default:
      return WindowTarget::Handle(message, w, l);
  }
}

}  // namespace ui
