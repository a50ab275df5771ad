// NxTaskDialog::Dialog: the program's own question box in the style of a
// task dialog: a white panel with a main instruction and a content text, an
// optional verification box, and a grey strip of buttons whose captions are
// string ids. Modal (the caller waits for the button) or modeless (the result
// goes to the owner and to a callback). Always held by a shared pointer.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/images_wx.h"

namespace ui::NxTaskDialog {

struct Button {
  int commandId = 0;    // the button's id and the result
  int caption = 0;      // string id
  bool isDefault = false;
  bool leftGroup = false;  // placed from the left edge instead of the right
  int extraWidth = 0;      // dialog units added to the caption's width
};

class Dialog;

// What a button ended the dialog with.
struct Result {
  int commandId = 0;
  bool verificationChecked = false;
  std::shared_ptr<Dialog> dialog;
  wxWindow* owner = nullptr;
};

// The event a modeless dialog's owner receives; GetPayload<Result>().
wxDECLARE_EVENT(EVT_TASK_DIALOG_RESULT, wxThreadEvent);

class Dialog : public std::enable_shared_from_this<Dialog> {
 public:
  using Callback = std::function<void(const std::shared_ptr<Dialog>& dialog, int commandId, bool checked)>;

  static constexpr int kCancel = 2;  // the id Escape answers
  static constexpr int kMinimumWidthDu = 266;

  // The caption is always string 1703.
  static std::shared_ptr<Dialog> Create(std::vector<Button> buttons, std::wstring mainInstruction,
                                        std::wstring content);

  void SetVerification(std::wstring text, bool checked);
  void SetImage(ImagePtr image);
  void SetResultCallback(Callback callback) { callback_ = std::move(callback); }
  void SetActivityId(int id) { activityId_ = id; }  // recorded when the box is clicked
  void SetRemoveClose(bool remove) { removeClose_ = remove; }
  // The window's big and small icons from this icon group (0: none).
  void SetIconId(int id) { iconId_ = id; }

  // Shows the dialog and waits for a button; a zero result for an empty
  // pointer.
  static Result ShowModal(wxWindow* owner, const std::shared_ptr<Dialog>& dialog);

  // Shows the dialog and returns; the result is queued to `owner` as
  // EVT_TASK_DIALOG_RESULT (and given to the callback) when a button ends it.
  // Modal, the callback runs after the dialog's loop has ended.
  void ShowModeless(wxWindow* owner);

  // The window while it is shown (for tests and pictures); null otherwise.
  wxDialog* window() const { return window_; }

 private:
  friend class TaskWindow;
  Dialog(std::vector<Button> buttons, std::wstring mainInstruction, std::wstring content);
  // A button ended the showing: the result is kept and, modeless, queued
  // to the owner. The callback comes later (RunCallback), once the window's
  // loop has ended or the window is gone.
  void Finish(int commandId, bool checked);
  void RunCallback();

  std::vector<Button> buttons_;
  std::wstring mainInstruction_;
  std::wstring content_;
  std::wstring verification_;
  bool verificationChecked_ = false;
  ImagePtr image_;
  Callback callback_;
  int activityId_ = 0;
  int iconId_ = 0;
  bool removeClose_ = true;
  bool modal_ = false;
  wxWindow* owner_ = nullptr;
  wxDialog* window_ = nullptr;
  Result result_;
};

}  // namespace ui::NxTaskDialog
