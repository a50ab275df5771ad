// The setup wizard on Windows: the one window of an interactive setup. It
// starts the engine at once, shows its progress on the progress page, may
// offer the partner products, and follows the rules of wizard_rules.h;
// closing it cancels the run. Its result is the exit code of the engine's
// worker thread.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/message_box.h"
#include "setup/setup_manager.h"
#include "setup/setup_params.h"
#include "ui/accessible_win.h"
#include "ui/hyper_text_link_win.h"
#include "ui/layout.h"
#include "ui/look_win.h"
#include "ui/position_image_win.h"
#include "ui/position_static_win.h"
#include "ui/progress_page_win.h"
#include "ui/setup_events_dispatcher.h"
#include "ui/window_target_win.h"
#include "ui/wizard_run.h"
#include "ui/wizard_rules.h"

namespace ui {

class SetupDialog : public WindowTarget, public ISetupEvents, public AccessibleSource {
 public:
  SetupDialog(setup::SetupParams params, WizardOptions options);
  ~SetupDialog() override;

  // Creates and shows the window and starts the engine; false when the
  // window could not be made.
  bool Create();

  // ISetupEvents, on the window thread (the dispatcher brings them here).
  void OnStateChanged(SetupState state) override;
  void OnProgress(std::int32_t position) override;
  void OnError(SetupError error) override;
  void OnPartnerProducts(PartnerProductMode mode) override;

 protected:
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) override;
  // A dialog named by its caption; its parts are its child windows.
  AccessiblePart DescribeSelf() const override;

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
        if (--dialog.questionsOpen_ == 0) ::PostMessageW(dialog.window_, kDrainMessage, 0, 0);
      }
    } done{*this};
    return question();
  }

  void SetIcons();
  SIZE FrameAround(int width, int height) const;
  void FitClientArea(int width, int height);
  void OnDpiChanged(int dpiX, int dpiY, const RECT& suggested);
  Layout::Size RebuildPartnerPage();
  void ApplyColours();
  void Paint(HDC dc);
  void CloseRequested();
  void CloseWizard();
  void OnDestroyed();
  void BuildPartnerPage(int mode);
  void TracePartnerPage(const std::wstring& boxes);
  void OnOfferClicked();
  void OnFinish();
  int Dp(int value) const { return Layout::Scale(value, resolution_.x); }
  int DpY(int value) const { return Layout::Scale(value, resolution_.y); }

  static constexpr UINT kDrainMessage = WM_APP + 2001;  // the dispatcher's: run the pending events
  static constexpr UINT kDestroyMessage = WM_USER + 101;

  setup::SetupParams params_;
  WizardOptions options_;
  std::wstring language_;
  Layout::Resolution resolution_;
  SetupEventsDispatcher dispatcher_;
  std::shared_ptr<setup::SetupManager> engine_;
  SetupState state_ = ISetupEvents::Idle;
  bool closing_ = false;
  bool placed_ = false;   // the window has been placed once
  int partnerMode_ = -1;  // the partner page's mode once it is shown
  int questionsOpen_ = 0;
  AccessibleAnswer accessible_;
  std::optional<platform::MessageOwner> messageOwner_;  // the wizard's message boxes, once it has a window

  std::unique_ptr<WizardFonts> fonts_;
  PageColours colours_ = CurrentPageColours();
  HBRUSH background_ = nullptr;  // behind the boxes of the partner page
  std::unique_ptr<SetupProgressPage> progressPage_;

  // The partner page.
  std::unique_ptr<PositionImage> partnerLogo_;
  std::unique_ptr<CPositionStatic> heading_;
  std::unique_ptr<HyperTextLink> hint_, licence_;
  std::array<HWND, 3> offers_{};  // 1000, 1001, 1002
  HWND finish_ = nullptr;
  int stripHeight_ = 0;
};

}  // namespace ui
