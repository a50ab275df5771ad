// The setup wizard: the one window of an interactive setup. It starts the
// engine at once, shows its progress with a slide show, then may offer the
// partner products; closing it cancels the run. Its result is the exit code
// of the engine's worker thread.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>

#include <array>
#include <memory>
#include <optional>

#include "platform/message_box.h"
#include "setup/setup_manager.h"
#include "setup/setup_params.h"
#include "ui/hyper_text_link_wx.h"
#include "ui/layout.h"
#include "ui/position_image_wx.h"
#include "ui/position_static_wx.h"
#include "ui/progress_page_wx.h"
#include "ui/setup_events_dispatcher.h"
#include "ui/wizard_run.h"

namespace ui {

class SetupDialog : public wxDialog, public ISetupEvents {
 public:
  SetupDialog(setup::SetupParams params, WizardOptions options);
  ~SetupDialog() override;

  // ISetupEvents, on the window thread (the dispatcher brings them here).
  void OnStateChanged(SetupState state) override;
  void OnProgress(std::int32_t position) override;
  void OnError(SetupError error) override;
  void OnPartnerProducts(PartnerProductMode mode) override;

  // The display is gone and the process ends without the window: the
  // engine is cancelled and given a few seconds to tidy up (its partial
  // package). Window thread.
  void AbandonRun();

 private:
  // Runs a question (a modal loop). Until the last open question returns,
  // the engine's events wait in the dispatcher: a handler that closed the
  // wizard inside the question's loop would destroy it under the question.
  template <class Question>
  auto Ask(Question question) {
    ++questionsOpen_;
    struct Done {
      SetupDialog& dialog;
      ~Done() {
        if (--dialog.questionsOpen_ == 0) dialog.CallAfter([d = &dialog] { d->DrainEvents(); });
      }
    } done{*this};
    return question();
  }
  void DrainEvents();
  void Start();
  void ApplyColoursAndFonts();
  void CloseRequested();
  void CloseWizard();
  void OnWindowDestroyed();
  void BuildPartnerPage(int mode);
  void OnOfferClicked();
  void OnFinish();
  void OnPaint(wxPaintEvent& event);
  void KeepOnWorkArea();
  int Dp(int value) const { return Layout::Scale(value, resolution_.x); }
  int DpY(int value) const { return Layout::Scale(value, resolution_.y); }

  setup::SetupParams params_;
  WizardOptions options_;
  std::wstring language_;
  Layout::Resolution resolution_;
  SetupEventsDispatcher dispatcher_;
  std::shared_ptr<setup::SetupManager> engine_;
  SetupState state_ = Idle;
  bool highContrast_ = false;
  bool closing_ = false;
  int questionsOpen_ = 0;  // questions (modal loops) open now
  platform::MessageOwner messageOwner_{static_cast<wxWindow*>(this)};  // the wizard's message boxes

  CPositionStatic* heading_ = nullptr;
  SetupProgressPage* page_ = nullptr;
  PositionImage* logo_ = nullptr;
  HyperTextLink* hint_ = nullptr;
  HyperTextLink* licence_ = nullptr;
  std::array<wxCheckBox*, 3> offers_{};  // 1000, 1001, 1002
  wxButton* finish_ = nullptr;
  bool partnerPage_ = false;
  int stripHeight_ = 0;  // the strip of the Finish button along the bottom edge
};

}  // namespace ui
