// The setup wizard on Windows: one top-level window drawn with GDI and
// GDI+ and the common controls (the progress bar, the partner page's boxes
// and button). It starts the engine at once, shows its progress with a
// slide show, may offer the partner products, and follows the rules of
// wizard_rules.h; closing it cancels the run. Its result is the exit code of
// the engine's worker thread.
#pragma once

#include <windows.h>
// strings::LoadString is the program's own; windows.h would rename it.
#undef LoadString

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "setup/setup_manager.h"
#include "setup/setup_params.h"
#include "ui/hyper_text_link_win.h"
#include "ui/images_win.h"
#include "ui/layout.h"
#include "ui/setup_events_dispatcher.h"
#include "ui/wizard_run.h"
#include "ui/wizard_rules.h"

namespace ui {

class SetupDialogWin : public ISetupEvents {
 public:
  SetupDialogWin(setup::SetupParams params, WizardOptions options);
  ~SetupDialogWin() override;

  // Creates and shows the window and starts the engine; false when the
  // window could not be made.
  bool Create();
  HWND window() const { return window_; }

  // ISetupEvents, on the window thread (the dispatcher brings them here).
  void OnStateChanged(SetupState state) override;
  void OnProgress(std::int32_t position) override;
  void OnError(SetupError error) override;
  void OnPartnerProducts(PartnerProductMode mode) override;

 private:
  struct Slide {
    int title, text;
    BitmapPtr picture;
  };

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  // Runs a question (a modal loop); until the last open question returns,
  // the engine's events wait in the dispatcher.
  template <class Question>
  auto Ask(Question question) {
    ++questionsOpen_;
    struct Done {
      SetupDialogWin& dialog;
      ~Done() {
        if (--dialog.questionsOpen_ == 0) ::PostMessageW(dialog.window_, kDrainMessage, 0, 0);
      }
    } done{*this};
    return question();
  }

  void MakeFonts();
  void ShowSlide(std::size_t index);
  void LayOutProgressPage();
  void SetBarPosition(int position);
  void StartMarquee();
  void StopMarquee();
  void RefreshPercentage();
  void Paint(HDC dc);
  Layout::Size MeasureText(HFONT font, const std::wstring& text, int width) const;
  void CloseRequested();
  void CloseWizard();
  void OnDestroyed();
  void BuildPartnerPage(int mode);
  void OnOfferClicked();
  void OnFinish();
  int Dp(int value) const { return Layout::Scale(value, resolution_.x); }
  int DpY(int value) const { return Layout::Scale(value, resolution_.y); }

  static constexpr UINT kDrainMessage = WM_APP + 1;
  static constexpr UINT kDestroyMessage = WM_USER + 101;

  setup::SetupParams params_;
  WizardOptions options_;
  std::wstring language_;
  Layout::Resolution resolution_;
  SetupEventsDispatcher dispatcher_;
  std::shared_ptr<setup::SetupManager> engine_;
  SetupState state_ = ISetupEvents::Idle;
  bool closing_ = false;
  bool painted_ = false;
  int questionsOpen_ = 0;

  HWND window_ = nullptr;
  HFONT dialogFont_ = nullptr, titleFont_ = nullptr, textFont_ = nullptr, headingFont_ = nullptr;

  // The progress page.
  bool progressPage_ = true;
  HWND bar_ = nullptr;
  BitmapPtr logo_;
  std::vector<Slide> slides_;
  std::size_t current_ = 0;
  bool marquee_ = false;
  int position_ = 0;
  std::wstring percentage_;
  RECT logoRect_{}, titleRect_{}, textRect_{}, labelRect_{}, pictureRect_{};
  Layout::Size pageSize_;

  // The partner page.
  BitmapPtr partnerLogo_;
  RECT partnerLogoRect_{}, headingRect_{};
  std::wstring heading_;
  std::unique_ptr<HyperTextLinkWin> hint_, licence_;
  std::array<HWND, 3> offers_{};  // 1000, 1001, 1002
  HWND finish_ = nullptr;
};

}  // namespace ui
