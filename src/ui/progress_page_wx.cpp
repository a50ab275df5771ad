/*
 * The wx progress page: a panel that paints the logo and slide picture itself and holds children
 * for the title, text, percentage and a wxGauge. The constructor picks fonts and slides by Windows
 * version, shows the first slide, then starts the marquee and a ten-second slide timer. A 50 ms
 * pulse timer drives the marquee. LayOut stores the shared layout's rectangles, which size the
 * children and tell OnPaint where the two images go.
 */
#include "ui/progress_page_wx.h"

#include <wx/dcbuffer.h>

#include "strings/localized_strings.h"
#include "sys/windows_version.h"
#include "ui/look_wx.h"
#include "ui/progress_layout.h"
#include "ui/ui_trace.h"
#include "ui/wizard_rules.h"

namespace ui {
namespace {

constexpr int kSlideMilliseconds = 10'000;
constexpr int kPulseMilliseconds = 50;  // the marquee moves one step per pulse

wxRect ToWx(const Layout::Rect& r) { return wxRect(r.left, r.top, r.width(), r.height()); }

Layout::Size ToLayout(const wxSize& s) { return Layout::Size{s.GetWidth(), s.GetHeight()}; }

}  // namespace

SetupProgressPage::SetupProgressPage(wxWindow* parent, const std::wstring& language)
    : wxPanel(parent, wxID_ANY), resolution_(Layout::ScreenResolution()) {
  // With wxBG_STYLE_PAINT the paint handler clears the background itself, as wxAutoBufferedPaintDC
  // expects.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(PageBackground());
  // Version 6 or later gets the Segoe faces and the middle slide.
  const bool modern = sys::GetWindowsVersion().first >= 6;

  logo_ = ScaleForScreen(LoadImage(language == L"ru" || language == L"uk" ? 1102 : 1101), resolution_.x);

  // Made in reading order (top to bottom), which readers follow: the
  // percentage and the bar, then the slide.
  percentage_ = new CPositionStatic(this, wxID_ANY);
  percentage_->SetFont(GetFont());
  percentage_->SetForegroundColour(PageText(*wxBLACK));
  // The gauge's range equals kRange, so SetPosition's values go in unscaled.
  bar_ = new wxGauge(this, wxID_ANY, kRange, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);

  // The faces of the design when installed; otherwise the desktop's font.
  title_ = new CPositionStatic(this, wxID_ANY);
  // Size scaled from its design value by the vertical resolution.
  title_->SetFont(FontByFace(modern ? L"Segoe UI" : L"Tahoma", Layout::Scale(18, resolution_.y),
                             modern ? wxFONTWEIGHT_NORMAL : wxFONTWEIGHT_MEDIUM));
  title_->SetForegroundColour(PageText(*wxBLACK));
  text_ = new CPositionStatic(this, wxID_ANY);
  text_->SetFont(FontByFace(modern ? L"Segoe UI Light" : L"Tahoma", Layout::Scale(13, resolution_.y)));
  text_->SetForegroundColour(PageText(*wxBLACK));

  // Each picture is scaled for the screen once, here, not at every change.
  const auto slide = [this](int title, int text, int picture) {
    slides_.push_back({title, text, ScaleForScreen(LoadImage(picture), resolution_.x)});
  };
  slide(1602, 1601, 1200);
  if (modern) slide(1604, 1603, 1202);
  slide(1606, 1605, 1201);

  Bind(wxEVT_PAINT, &SetupProgressPage::OnPaint, this);
  // Advances to the next slide and wraps to slide 0 after the last.
  slideTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowSlide((current_ + 1) % slides_.size()); });
  // Each pulse moves the gauge's indeterminate display one step.
  pulseTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { bar_->Pulse(); });

  ShowSlide(0);
  // Comes after ShowSlide, whose LayOut filled layout_.page.
  SetSize(PageSize());
  StartMarquee();
  slideTimer_.Start(kSlideMilliseconds);
}

SetupProgressPage::~SetupProgressPage() {
  // Both timers are stopped before the page's members are torn down.
  slideTimer_.Stop();
  pulseTimer_.Stop();
}

void SetupProgressPage::ShowSlide(std::size_t index) {
  current_ = index;
  const Slide& slide = slides_[index];
  title_->SetText(strings::LoadString(slide.title));
  text_->SetText(strings::LoadString(slide.text));
  // The picture is painted by OnPaint rather than by a child, hence the Refresh below.
  picture_ = slide.picture;
  LayOut();
  Refresh();
  Trace("slide", strings::LoadString(slide.title));
}

void SetupProgressPage::LayOut() {
  ProgressLayoutInput input{ToLayout(ImageSize(logo_)), ToLayout(ImageSize(picture_)),
                            [this](int width) { return title_->MeasureWrapped(width); },
                            [this](int width) { return text_->MeasureWrapped(width); },
                            TextExtent(*percentage_, percentage_->GetFont(), L"100%")};
  const ProgressLayout placed = LayOutProgressPage(resolution_, input);
  // Stored for OnPaint and PageSize. Only the child controls are resized here, since the logo and
  // picture are painted.
  layout_ = {placed.logo, placed.title, placed.text, placed.bar, placed.label, placed.picture, placed.page};
  title_->SetSize(ToWx(placed.title));
  text_->SetSize(ToWx(placed.text));
  bar_->SetSize(ToWx(placed.bar));
  percentage_->SetSize(ToWx(placed.label));
}

void SetupProgressPage::StartMarquee() {
  marquee_ = true;
  // One immediate pulse, then one every 50 ms.
  bar_->Pulse();
  pulseTimer_.Start(kPulseMilliseconds);
  RefreshPercentage();
}

void SetupProgressPage::StopMarquee() {
  pulseTimer_.Stop();
  marquee_ = false;
  RefreshPercentage();
}

void SetupProgressPage::SetPosition(int position) {
  pulseTimer_.Stop();
  marquee_ = false;
  // Clamped into the gauge's range: 70000 becomes 65535, shown as 100%.
  bar_->SetValue(std::clamp(position, 0, kRange));
  RefreshPercentage();
}

void SetupProgressPage::StopSlideShow() { slideTimer_.Stop(); }

void SetupProgressPage::RefreshPercentage() {
  std::wstring text;
  const int position = bar_->GetValue();
  // The label stays empty during the marquee or when the value read back lies outside 0..kRange.
  if (!marquee_ && position >= 0 && position <= kRange) {
    text = std::to_wstring(static_cast<long long>(position) * 100 / kRange) + L"%";
  }
  // An unchanged text skips both the update and the trace.
  if (text == percentage_->text()) return;
  percentage_->SetText(text);
  Trace("percentage", text);
}

void SetupProgressPage::OnPaint(wxPaintEvent&) {
  // Static, so it is shared by every instance: only the first page ever painted traces.
  static bool first = true;
  if (first) {
    first = false;
    // CallAfter defers the trace to a later turn of the event loop.
    CallAfter([] { Trace("painted"); });  // after the first frame reached the screen
  }
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  // Clear fills the buffer with the background colour; the child controls draw themselves on top.
  dc.Clear();
  // The logo's dark wordmark on a white plate where the page is dark.
  const wxColour page = GetBackgroundColour();
  if (NeedsLightPlate(page.Red(), page.Green(), page.Blue())) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    // The white plate covers exactly the logo's laid-out rectangle.
    dc.DrawRectangle(ToWx(layout_.logo));
  }
  DrawImage(dc, logo_, wxPoint(layout_.logo.left, layout_.logo.top));
  // Drawn at its own size from the top-left corner of the picture's laid-out rectangle.
  DrawImage(dc, picture_, wxPoint(layout_.picture.left, layout_.picture.top));
}

}  // namespace ui
