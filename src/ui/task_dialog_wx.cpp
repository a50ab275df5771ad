/*
 * Builds and runs the task-style question box. TaskWindow lays out the texts, the verification box
 * and the button strip in code from a Dialog's settings, and ends the showing on a button, Escape
 * or close. Dialog::Finish keeps the result. Shown modal, ShowModal runs the callback after the
 * loop returns. Shown modeless, the result is queued to the owner as EVT_TASK_DIALOG_RESULT, and
 * TaskWindow runs the callback after destroying itself. The window holds a shared pointer to its
 * Dialog, and window_ points back at the window only while it is shown.
 */
#include "ui/task_dialog_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "strings/localized_strings.h"
#include "telemetry/activity_store.h"
#include "ui/accessible_wx.h"
#include "ui/look_wx.h"
#include "ui/position_static_wx.h"
#include "ui/ui_trace.h"

namespace ui::NxTaskDialog {

wxDEFINE_EVENT(EVT_TASK_DIALOG_RESULT, wxThreadEvent);

namespace {

constexpr int kMainInstructionId = 100;
constexpr int kContentId = 101;
constexpr int kVerificationId = 102;

}  // namespace

// The window of one showing: built in code (the stand-in for the in-memory
// template), destroyed when a button ends it.
class TaskWindow : public wxDialog {
 public:
  // removeClose_ starts true in Dialog, so the close box appears only after SetRemoveClose(false).
  TaskWindow(wxWindow* owner, std::shared_ptr<Dialog> dialog)
      : wxDialog(owner, wxID_ANY, strings::LoadString(1703), wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | (dialog->removeClose_ ? 0 : wxCLOSE_BOX)),
        dialog_(std::move(dialog)) {
    // A paint background style pairs with the buffered DC in OnPaint, which fills the whole client
    // area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(PageBackground());
    DescribeForReaders(*this, ReaderRole::Dialog, GetTitle().ToStdWstring());
    Build();
    Bind(wxEVT_PAINT, &TaskWindow::OnPaint, this);
    // Every button ends the showing with its own id as the result, because each wxButton is
    // created with its commandId.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { Finish(event.GetId()); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      // An activity id of 0 means none, so only a set id is counted on each click of the box.
      if (dialog_->activityId_ != 0) telemetry::CountEvent(dialog_->activityId_);
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (event.GetKeyCode() == WXK_ESCAPE) {
        Finish(Dialog::kCancel);  // as the Cancel button
      } else {
        event.Skip();
      }
    });
    // Closing the window ends it with kCancel through Finish, just as a button would.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(Dialog::kCancel); });
  }

  // 28 dialog units is twice the 14-unit button height, so a button sits 7 units below the strip's
  // top.
  int stripHeight() const { return ConvertDialogToPixels(wxSize(0, 28)).GetHeight(); }

 private:
  void Build() {
    const int margin = ConvertDialogToPixels(wxSize(14, 0)).GetWidth();
    const int gap = ConvertDialogToPixels(wxSize(7, 0)).GetWidth();
    const int buttonHeight = ConvertDialogToPixels(wxSize(0, 14)).GetHeight();
    const wxSize imageSize = ImageSize(dialog_->image_);

    // The width the buttons need, and at least the minimum.
    std::vector<int> widths;
    // For example, with margin 21, gap 10 and two 75-pixel buttons, needed is 42 + 85 + 85 = 212
    // pixels, then raised to the minimum width if smaller.
    int needed = 2 * margin;
    bool leftGroup = false;
    for (const Button& b : dialog_->buttons_) {
      const int width = TextExtent(*this, GetFont(), strings::LoadString(b.caption)).width +
                        ConvertDialogToPixels(wxSize(b.extraWidth, 0)).GetWidth();
      widths.push_back(width);
      needed += width + gap;
      leftGroup = leftGroup || b.leftGroup;
    }
    // A left group adds four margins of width, which leaves room between the two groups.
    if (leftGroup) needed += 4 * margin;
    const int width = std::max(needed, ConvertDialogToPixels(wxSize(Dialog::kMinimumWidthDu, 0)).GetWidth());

    // The texts beside the image, from 10 pixels below the top.
    const int textLeft = margin + (imageSize.GetWidth() > 0 ? imageSize.GetWidth() + 10 : 0);
    // The text width does not use textLeft: it is the whole width less the image width and 36
    // dialog units.
    const int textWidth = width - imageSize.GetWidth() - ConvertDialogToPixels(wxSize(36, 0)).GetWidth();
    int y = 10;
    auto* instruction = new CPositionStatic(this, kMainInstructionId);
    wxFont big = GetFont();
    // The instruction's pixel height is 4/3 of the body font's "Ag" height; for example, 15 pixels
    // gives 20.
    big.SetPixelSize(wxSize(0, TextExtent(*this, big, L"Ag").height * 4 / 3));
    instruction->SetFont(big);
    instruction->SetForegroundColour(PageText(wxColour(0, 51, 153)));
    instruction->SetText(dialog_->mainInstruction_);
    // An empty text hides its control and takes no height; a shown one moves y down by its wrapped
    // height plus 10.
    if (!dialog_->mainInstruction_.empty()) {
      const int height = instruction->MeasureWrapped(textWidth).height;
      instruction->SetSize(textLeft, y, textWidth, height);
      y += height + 10;
    } else {
      instruction->Hide();
    }
    auto* content = new CPositionStatic(this, kContentId);
    content->SetForegroundColour(PageText(*wxBLACK));
    content->SetText(dialog_->content_);
    if (!dialog_->content_.empty()) {
      const int height = content->MeasureWrapped(textWidth).height;
      content->SetSize(textLeft, y, textWidth, height);
      y += height + 10;
    } else {
      content->Hide();
    }

    // The box is always created, so Finish can read it; IsShown there tells whether it was
    // offered.
    verification_ = new wxCheckBox(this, kVerificationId, dialog_->verification_);
    if (!dialog_->verification_.empty()) {
      verification_->SetValue(dialog_->verificationChecked_);
      verification_->Move(textLeft, y);
      y += verification_->GetBestSize().GetHeight() + 10;
    } else {
      verification_->Hide();
    }
    // The strip starts at least 10 pixels below the image, so a short text beside a tall image
    // still clears it; for example, a 32-pixel image gives y at least 52.
    y = std::max(y, 10 + imageSize.GetHeight() + 10);

    // The buttons in the grey strip: the right group leftwards from the
    // right margin in order, the left group rightwards from the left margin;
    // made left to right, the order Tab and readers follow.
    const int strip = stripHeight();
    const int top = y + (strip - buttonHeight) / 2;
    int right = width - margin;
    int left = margin;
    // Right-group buttons are placed leftwards, so the first one in buttons_ ends rightmost; each
    // pair holds a left edge and a button index, so sorting gives screen order.
    std::vector<std::pair<int, std::size_t>> placed;  // left edge, button
    for (std::size_t i = 0; i < dialog_->buttons_.size(); ++i) {
      if (dialog_->buttons_[i].leftGroup) {
        placed.emplace_back(left, i);
        left += widths[i] + gap;
      } else {
        placed.emplace_back(right - widths[i], i);
        right -= widths[i] + gap;
      }
    }
    // Creating the buttons in sorted order makes the Tab and reader order follow their positions
    // on the screen.
    std::sort(placed.begin(), placed.end());
    wxButton* focus = nullptr;
    for (const auto& [x, i] : placed) {
      const Button& b = dialog_->buttons_[i];
      auto* button = new wxButton(this, b.commandId, strings::LoadString(b.caption));
      button->SetSize(x, top, widths[i], buttonHeight);
      // If several buttons are marked default, the last one placed keeps the focus.
      if (b.isDefault) {
        button->SetDefault();
        focus = button;
      }
    }
    SetClientSize(width, y + strip);
    CentreOnParent();
    if (dialog_->iconId_ != 0) SetIcons(LoadIconBundle(dialog_->iconId_));
    if (focus) focus->SetFocus();
    // Where each button is on the screen, for a test that presses one.
    CallAfter([this] {
      for (const Button& b : dialog_->buttons_) {
        if (wxWindow* button = FindWindow(b.commandId)) {
          const wxPoint at = button->ClientToScreen(wxPoint(button->GetSize().GetWidth() / 2, button->GetSize().GetHeight() / 2));
          Trace("task-button", std::to_wstring(b.commandId) + L" " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y));
        }
      }
    });
  }

  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(PageBackground()));
    dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
    dc.SetBrush(wxBrush(StripBackground()));
    dc.DrawRectangle(0, client.GetHeight() - stripHeight(), client.GetWidth(), stripHeight());
    const int margin = ConvertDialogToPixels(wxSize(14, 0)).GetWidth();
    DrawImage(dc, dialog_->image_, wxPoint(margin, 10));
  }

  // finished_ makes a later Escape, close or button press after the first one a no-op, so the
  // result is reported once.
  void Finish(int commandId) {
    if (finished_) return;
    finished_ = true;
    // A hidden box counts as unchecked, whatever its value.
    const bool checked = verification_->IsShown() && verification_->GetValue();
    dialog_->Finish(commandId, checked);
    if (dialog_->modal_) {
      EndModal(commandId);  // ShowModal runs the callback once the loop has ended
    } else {
      const std::shared_ptr<Dialog> dialog = dialog_;  // the window's reference goes with it
      Destroy();
      // RunCallback uses shared_from_this, which needs the Dialog still to be owned; the local
      // copy keeps it owned after the window's reference is gone.
      dialog->RunCallback();
    }
  }

  std::shared_ptr<Dialog> dialog_;  // alive as long as its window
  wxCheckBox* verification_ = nullptr;
  bool finished_ = false;
};

Dialog::Dialog(std::vector<Button> buttons, std::wstring mainInstruction, std::wstring content)
    : buttons_(std::move(buttons)), mainInstruction_(std::move(mainInstruction)), content_(std::move(content)) {}

std::shared_ptr<Dialog> Dialog::Create(std::vector<Button> buttons, std::wstring mainInstruction,
                                       std::wstring content) {
  // The constructor is private, so make_shared cannot be used here.
  return std::shared_ptr<Dialog>(new Dialog(std::move(buttons), std::move(mainInstruction), std::move(content)));
}

void Dialog::SetVerification(std::wstring text, bool checked) {
  verification_ = std::move(text);
  verificationChecked_ = checked;
}

void Dialog::SetImage(ImagePtr image) { image_ = std::move(image); }

void Dialog::Finish(int commandId, bool checked) {
  // The stored result's dialog pointer stays empty; ShowModal fills it in on return, and the
  // queued record below carries its own.
  result_ = Result{commandId, checked, nullptr, owner_};
  Trace("task-dialog-result", std::to_wstring(commandId));
  if (!modal_) {
    // The record keeps the dialog alive until the owner has taken it.
    Result record = result_;
    record.dialog = shared_from_this();
    auto* event = new wxThreadEvent(EVT_TASK_DIALOG_RESULT);
    event->SetPayload(record);
    // Without an owner, the event goes to the window's parent; with neither, the event is freed
    // and nothing is queued.
    if (wxWindow* target = owner_ ? owner_ : window_->GetParent()) wxQueueEvent(target, event);
    else delete event;
  }
  // A cleared window_ marks the showing as ended by a button, which ShowModal checks after its
  // loop.
  window_ = nullptr;
}

void Dialog::RunCallback() {
  if (callback_) callback_(shared_from_this(), result_.commandId, result_.verificationChecked);
}

Result Dialog::ShowModal(wxWindow* owner, const std::shared_ptr<Dialog>& dialog) {
  if (!dialog) return Result{};
  dialog->modal_ = true;
  dialog->owner_ = owner;
  // The window lives on this stack frame and is destroyed when ShowModal returns; EndModal only
  // ends its loop.
  TaskWindow window(owner, dialog);
  dialog->window_ = &window;
  Trace("task-dialog", dialog->content_);
  window.ShowModal();
  const bool ended = dialog->window_ == nullptr;  // a button ended it (Finish)
  dialog->window_ = nullptr;
  // If the loop ended without Finish, no callback runs and the returned result is whatever result_
  // held before, all zero on a first showing.
  if (ended) dialog->RunCallback();
  Result result = dialog->result_;
  result.dialog = dialog;
  return result;
}

void Dialog::ShowModeless(wxWindow* owner) {
  modal_ = false;
  owner_ = owner;
  // The window is heap-allocated and is destroyed by Finish; its shared pointer keeps the Dialog
  // alive until then, so the caller may drop its own.
  auto* window = new TaskWindow(owner, shared_from_this());
  window_ = window;
  window->Show();
  window->Raise();
  Trace("task-dialog", content_);
}

}  // namespace ui::NxTaskDialog
