/*
 * Runs the same setup wizard with wxWidgets as a wxDialog. The constructor builds the progress
 * page, binds close, key, button, check box and colour events, and starts the engine. Engine
 * events arrive through the dispatcher, whose wake-up queues DrainEvents with CallAfter;
 * DrainEvents holds them back while a question from Ask is open. When the engine asks for partner
 * offers, BuildPartnerPage replaces the progress page with the offer page. Closing goes through
 * CloseRequested or CloseWizard to Destroy, and the destructor waits for the engine's worker and
 * reports its exit code.
 */
#include "ui/setup_dialog_wx.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/settings.h>

#include "auth/click_redirect.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "strings/localized_strings.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"
#include "ui/accessible_wx.h"
#include "ui/error_reaction.h"
#include "ui/images_wx.h"
#include "ui/look_wx.h"
#include "ui/placement.h"
#include "ui/ui_trace.h"
#include "ui/wizard_rules.h"

namespace ui {
namespace {

namespace activity = telemetry::activity;

// Window id of the heading, kept apart from the offer ids.
constexpr int kHeadingId = 1004;
// Offer check box ids; offers_ is indexed by id minus 1000.
constexpr int kOfferIds[] = {1000, 1001, 1002};

// A check box label broken into lines that fit `width` (the toolkit does not
// wrap check boxes by itself).
wxString WrapLabel(const wxWindow& window, const std::wstring& text, int width) {
  // The check box's own font, so the measurement matches what the box draws.
  const wxFont font = window.GetFont();
  // The text flows as one segment into runs that fit width, each measured with the check box's
  // font.
  const Flow flow = FlowText({Segment{text, L"", false}}, width, [&](std::wstring_view part, bool) {
    return TextExtent(window, font, std::wstring(part));
  });
  wxString label;
  int lineTop = 0;
  for (const Run& run : flow.runs) {
    // A run whose top differs from the previous run's starts a new line, so runs at tops 0, 0 and
    // 18 give two lines.
    if (!label.empty()) label += run.rect.top != lineTop ? "\n" : "";
    lineTop = run.rect.top;
    // Each run is trimmed and followed by one space, which the final Trim removes from the end.
    label += wxString(run.text).Trim();
    label += " ";
  }
  return label.Trim();
}

}  // namespace

// The dialog has a caption, system menu and close box, and no resize border.
SetupDialog::SetupDialog(setup::SetupParams params, WizardOptions options)
    : wxDialog(nullptr, wxID_ANY, strings::LoadString(1140), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      params_(std::move(params)),
      options_(std::move(options)),
      language_(options_.language.empty() ? strings::CurrentLanguage() : options_.language),
      resolution_(Layout::ScreenResolution()) {
  if (params_.rootFolder.empty()) params_.rootFolder = DefaultRootFolder();
  // The reader objects are prepared before the dialog describes itself to screen readers as a
  // dialog named by its title.
  PrepareReaderObjects();
  DescribeForReaders(*this, ReaderRole::Dialog, GetTitle().ToStdWstring());
  // Needed for the buffered paint in OnPaint, which draws the whole client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetIcons(LoadIconBundle(128));

  // The heading exists from the start, hidden, because ApplyColoursAndFonts and OnStateChanged use
  // it without a null check.
  heading_ = new CPositionStatic(this, kHeadingId);
  heading_->Hide();
  page_ = new SetupProgressPage(this, language_);
  page_->Move(0, 0);
  SetClientSize(page_->PageSize());
  page_->SetPosition(0);  // the bar shows 0..65535 until the engine says otherwise

  Bind(wxEVT_PAINT, &SetupDialog::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // Vetoable closes are refused, so the window stays until CloseRequested decides.
    if (event.CanVeto()) event.Veto();
    CloseRequested();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // Escape acts as a close request; other keys go on to normal handling.
    if (event.GetKeyCode() == WXK_ESCAPE) {
      CloseRequested();  // the cancel command
    } else {
      event.Skip();
    }
  });
  // Only the button with wxID_OK, the Finish button, finishes.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFinish(); }, wxID_OK);
  // Any check box change rewords the hint; the offer boxes are the dialog's only check boxes.
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnOfferClicked(); });
  // Colours and fonts are re-read and the window repainted; Skip lets the toolkit pass the change
  // on as well.
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    ApplyColoursAndFonts();
    Refresh();
    event.Skip();
  });

  // Centred once; later size changes only pull the dialog back onto the work area.
  CentreOnScreen();
  ApplyColoursAndFonts();
  Start();
}

// The toolkit deletes the window after Destroy; its destroy event would come
// too late (from the base class, with this object's members gone), so the
// end of the run is handled here.
SetupDialog::~SetupDialog() { OnWindowDestroyed(); }

void SetupDialog::Start() {
  // The dispatcher's wake-up queues DrainEvents on the dialog's event loop, so the events run on
  // the UI thread.
  dispatcher_.Bind([this] { CallAfter([this] { DrainEvents(); }); }, this);
  setup::SetupOptions engine = options_.engine;
  if (engine.language.empty()) engine.language = language_;
  engine_ = std::make_shared<setup::SetupManager>(&dispatcher_, params_, /*silent=*/false, std::move(engine));
  // An engine that fails to start is dropped; OnFinish then does nothing and the exit code is 0.
  if (!engine_->Start()) engine_.reset();
  Trace("wizard", GetTitle().ToStdWstring());
}

void SetupDialog::ApplyColoursAndFonts() {
  // Kept for OnPaint, which leaves out the strip in high contrast.
  highContrast_ = HighContrast();
  SetBackgroundColour(PageBackground());
  // Fixed text and link colours, unless high contrast calls for the system's.
  const wxColour text = highContrast_ ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT) : wxColour(36, 36, 36);
  const wxColour link = highContrast_ ? wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT) : wxColour(21, 98, 239);
  for (HyperTextLink* rich : {hint_, licence_}) {
    if (rich) rich->SetColours(text, link);
  }
  // The heading: the dialog font, three units larger.
  wxFont heading = GetFont();
  // The pixel size is the height of "Ag" in the dialog font plus DpY(3), e.g. 16 + DpY(3).
  heading.SetPixelSize(wxSize(0, TextExtent(*this, heading, L"Ag").height + DpY(3)));
  heading_->SetFont(heading);
  heading_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

void SetupDialog::OnPaint(wxPaintEvent&) {
  // Buffered drawing, allowed by the paint background style set in the constructor.
  wxAutoBufferedPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(PageBackground()));
  dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
  if (!highContrast_) {
    // The grey strip of the buttons along the bottom edge.
    dc.SetBrush(wxBrush(StripBackground()));
    // Before the partner page, stripHeight_ is 0, so the strip has no height.
    dc.DrawRectangle(0, client.GetHeight() - stripHeight_, client.GetWidth(), stripHeight_);
  }
}

void SetupDialog::OnStateChanged(SetupState state) {
  state_ = state;
  // The heading shows only on the partner page, so states change it only once the progress page is
  // gone.
  if (!page_) {
    if (const int text = HeadingText(state); text != 0) {
      heading_->SetText(strings::LoadString(text));
      heading_->Refresh();
    }
  }
  // Nothing may close the wizard while the installer is being started.
  EnableCloseButton(CloseButtonEnabled(state));
  Trace("state", std::to_wstring(state));
  // Finished closes through CallAfter, after this handler returns.
  if (state == Finished) CloseWizard();
}

void SetupDialog::OnProgress(std::int32_t position) {
  if (!page_) return;
  // -1 switches the bar to a marquee; any other value is a position.
  if (position == -1) {
    page_->StartMarquee();
  } else {
    page_->SetPosition(position);
  }
}

void SetupDialog::OnError(SetupError error) {
  if (page_) {
    page_->StopMarquee();
    page_->StopSlideShow();
  }
  // Questions from ReactToError go through Ask, holding engine events back until answered; the
  // wizard closes afterwards.
  ReactToError(error, options_.clickHost, [this](const std::function<void()>& question) { Ask(question); });
  CloseWizard();
}

void SetupDialog::OnPartnerProducts(PartnerProductMode mode) { BuildPartnerPage(mode); }

void SetupDialog::DrainEvents() {
  if (questionsOpen_ > 0) return;  // the question's end drains them
  dispatcher_.Drain();
}

void SetupDialog::CloseRequested() {
  // CloseStepFor decides from the closing flag, open questions, the state and the engine whether
  // to ignore, ask first or close at once.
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
    DrainEvents();
    // CloseAfterQuestion decides from the closing flag, the state reached meanwhile and the answer
    // whether to go on closing.
    if (!CloseAfterQuestion(closing_, state_, answer)) return;
  }
  if (engine_) engine_->Cancel();  // aborts a running transfer at once
  telemetry::CountEvent(activity::kWizardClosed);
  // Set before Destroy, so CloseWizard and further close requests do nothing.
  closing_ = true;
  Destroy();
}

void SetupDialog::CloseWizard() {
  // Closing on the engine's behalf. CallAfter lets the current event handler return before the
  // dialog is destroyed.
  if (closing_) return;
  closing_ = true;
  CallAfter([this] { Destroy(); });
}

void SetupDialog::OnWindowDestroyed() {
  // Unbinding first stops more DrainEvents from being queued for a window that is going away.
  dispatcher_.Unbind();
  int exitCode = 0;
  // Blocks until the worker ends; no engine or an empty result means exit code 0.
  if (engine_) exitCode = static_cast<int>(engine_->Wait().value_or(0));
  Trace("closed", std::to_wstring(exitCode));
  if (options_.onClosed) options_.onClosed(exitCode);
}

void SetupDialog::AbandonRun() {
  // Ends the run without reporting an exit code: the engine is cancelled, resumed in case a
  // question had paused it, and waited for.
  dispatcher_.Unbind();
  if (!engine_) return;
  engine_->Cancel();
  engine_->Resume();
  // An installer that runs keeps its engine waiting; the process ends anyway.
  engine_->Wait(std::chrono::seconds(10));
}

// Where the user left the window, moved only as far as it takes to keep it
// on the work area of its display.
void SetupDialog::KeepOnWorkArea() {
  const int display = wxDisplay::GetFromWindow(this);
  // A window on no display is kept on display 0.
  const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  wxRect at = GetRect();
  // Each axis is clamped so the far edge stays inside the area. With an area from 0 to 1919, a
  // window 500 wide at x 1600 moves to 1420; a window wider than the area goes to its left edge.
  at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - at.width));
  at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - at.height));
  // Moves only when the position changed.
  if (at.GetPosition() != GetPosition()) Move(at.GetPosition());
}

void SetupDialog::BuildPartnerPage(int mode) {
  // The progress page and any earlier partner controls are destroyed, so the page can be built
  // again.
  if (page_) {
    page_->Destroy();
    page_ = nullptr;
  }
  for (wxWindow* control : std::initializer_list<wxWindow*>{logo_, hint_, licence_, finish_}) {
    if (control) control->Destroy();
  }
  for (wxCheckBox*& offer : offers_) {
    if (offer) offer->Destroy();
    offer = nullptr;
  }
  partnerPage_ = true;
  const int right = PartnerPageWidth(resolution_);

  const ImagePtr image = LoadImage(1100);
  const wxSize imageSize = ImageSize(image);
  logo_ = new PositionImage(this, wxID_ANY, image, PositionImage::kCenterH | PositionImage::kCenterV);
  // The logo sits Dp(12) in from the left at an unscaled top of 25; the text column starts Dp(12)
  // past the logo's right edge.
  logo_->SetSize(Dp(12), 25, imageSize.GetWidth(), imageSize.GetHeight());
  const int x = Dp(12) + imageSize.GetWidth() + Dp(12);

  int y = 25 - DpY(3);
  heading_->SetText(strings::LoadString(1130));
  // The heading's height comes from Layout::HoldingText, given a design height, the wrapped
  // heading height and a margin.
  const int headingHeight =
      Layout::HoldingText(DpY(29), heading_->MeasureWrapped(right - Dp(10) - x).height, DpY(6));
  heading_->SetSize(x, y, right - Dp(10) - x, headingHeight);
  heading_->Show();
  y += headingHeight;

  auto open = [host = options_.clickHost](const std::wstring& address) { auth::OpenInBrowser(address, host); };
  // The heights of the design, or more where the desktop's fonts need it.
  hint_ = new HyperTextLink(this, wxID_ANY, strings::LoadString(1535), open);
  // The link text takes the height of "Ag" in the dialog font.
  hint_->SetFontHeight(TextExtent(*this, GetFont(), L"Ag").height);
  // At least DpY(54) high, or the wrapped text plus DpY(8) if that is taller.
  const int hintHeight = std::max(DpY(54), hint_->MeasureWrapped(right - Dp(30) - x).height + DpY(8));
  hint_->SetSize(x, y, right - Dp(30) - x, hintHeight);
  y += hintHeight;

  std::wstring boxes;
  for (const Offer& offer : OffersFor(mode)) {
    const int width = right - Dp(10) - x;
    // The slot is chosen by id, so 1002 lands in offers_[2] whatever else is offered.
    wxCheckBox*& box = offers_[offer.id - kOfferIds[0]];
    box = new wxCheckBox(this, offer.id, wxEmptyString);
    // Room for the box itself before the label.
    box->SetLabel(WrapLabel(*box, strings::LoadString(offer.text), width - DpY(28)));
    // Every box starts checked.
    box->SetValue(true);
    // A two-line offer gives a design height of DpY(36), from (7 * 2 + 8) * 1.65 = 36.3 truncated,
    // unless the label needs more.
    const int height =
        std::max(DpY(static_cast<int>((7 * offer.lines + 8) * 1.65)), box->GetBestSize().GetHeight() + DpY(6));
    box->SetSize(x, y, width, height);
    y += height;
    // Comma-separated ids of the boxes shown, for the trace.
    boxes += (boxes.empty() ? L"" : L",") + std::to_wstring(offer.id);
  }

  y += DpY(6);
  // A browser-manager mode gets a taller minimum height for the licence text.
  const bool manager = (mode & PartnerModeBrowserManager) != 0;
  licence_ = new HyperTextLink(this, wxID_ANY, strings::LoadString(LicenceText(mode)), open);
  licence_->SetFontHeight(TextExtent(*this, GetFont(), L"Ag").height);
  const int licenceHeight =
      std::max(DpY(manager ? 59 : 44), licence_->MeasureWrapped(right - Dp(10) - x).height + DpY(6));
  licence_->SetSize(x, y, right - Dp(10) - x, licenceHeight);
  y += licenceHeight;

  finish_ = new wxButton(this, wxID_OK, strings::LoadString(1080));
  const Layout::Size finishText = TextExtent(*this, GetFont(), strings::LoadString(1080));
  const int finishWidth = std::max(Dp(75), finishText.width + Dp(30));
  const int finishHeight = Layout::HoldingText(DpY(26), finishText.height, DpY(10));
  // The strip holds the button, which is centred in it: a strip 39 high and a button 26 high put
  // the button 6 below y.
  stripHeight_ = Layout::HoldingText(DpY(39), finishHeight, DpY(13));
  finish_->SetSize(right - Dp(10) - finishWidth, y + (stripHeight_ - finishHeight) / 2, finishWidth, finishHeight);
  finish_->SetDefault();

  // The client area is the page width and reaches down to the strip's bottom.
  SetClientSize(right, y + stripHeight_);
  // Run again so the new links take the current colours.
  ApplyColoursAndFonts();
  // The dialog has grown, so it is pulled back onto the work area if it now sticks out.
  KeepOnWorkArea();
  Refresh();
  finish_->SetFocus();
  Trace("partner-page", boxes);
  // Where each box is on the screen, for a test that clicks it.
  CallAfter([this] {
    for (wxCheckBox* offer : offers_) {
      if (!offer) continue;
      const wxPoint at = offer->ClientToScreen(wxPoint(DpY(8), offer->GetSize().GetHeight() / 2));
      Trace("box", std::to_wstring(offer->GetId()) + L" " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y));
    }
  });
}

void SetupDialog::OnOfferClicked() {
  bool any = false;
  // The hint is worded for at least one box checked versus none.
  for (wxCheckBox* offer : offers_) any = any || (offer && offer->GetValue());
  hint_->SetText(strings::LoadString(HintText(any)));
  Trace("hint", hint_->text());
}

void SetupDialog::OnFinish() {
  if (!engine_) return;
  // Index i is the slot for id 1000 + i; an absent box counts as unchecked.
  auto checked = [this](int i) { return offers_[i] && offers_[i]->GetValue(); };
  const std::uint32_t choice = PartnerChoice(checked(0), checked(1), checked(2));
  // A choice of 0 counts as declined and any other as accepted.
  telemetry::CountEvent(choice != 0 ? activity::kOfferAccepted : activity::kOfferDeclined);
  Trace("finish", std::to_wstring(choice));
  engine_->SetPartnerSelection(choice);
  // The window stays, hidden, until the engine reports that it finished.
  Hide();
}

}  // namespace ui
