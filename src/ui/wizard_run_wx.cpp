/*
 * Runs the wizard on the portable toolkit: starts the GUI, asks the migration question, then shows
 * a heap-allocated dialog and runs the loop until onClosed quits it, with a display-lost handler
 * for each stage.
 */
#include "ui/wizard_run.h"

#include <wx/dcscreen.h>

#include <cstdio>

#include "diag_core/setup_log.h"
#include "platform/gui_session.h"
#include "telemetry/activity_store.h"
#include "ui/forced_resolution.h"
#include "ui/layout.h"
#include "ui/setup_dialog_wx.h"

namespace ui {
namespace {

// The screen's resolution, read once, unless a test forces another.
void ReadScreenResolution() {
  if (const auto forced = ForcedResolution()) {
    Layout::SetScreenResolution({*forced, *forced});
    return;
  }
  const wxSize ppi = wxScreenDC().GetPPI();
  if (ppi.GetWidth() > 0 && ppi.GetHeight() > 0) Layout::SetScreenResolution({ppi.GetWidth(), ppi.GetHeight()});
}

}  // namespace

int RunWizard(const setup::SetupParams& params, WizardOptions options, const std::function<bool()>& confirmMigration) {
  // A toolkit start that never comes back ends as no display does.
  platform::SetDisplayLostHandler([] {
    std::fputs(kNoDisplayMessage, stderr);
    telemetry::SaveEvents();
  });
  if (!platform::StartGui()) {
    platform::SetDisplayLostHandler(nullptr);
    std::fputs(kNoDisplayMessage, stderr);
    return 1;
  }
  ReadScreenResolution();
  if (confirmMigration && !confirmMigration()) return 0;
  SetupDialog* wizard = nullptr;
  // Replaces the first handler; it reads wizard through a reference, so it sees the dialog once
  // created and null after onClosed.
  platform::SetDisplayLostHandler([&wizard] {
    diag::Log(L"The connection to the display was lost; the setup ends.");
    if (wizard) wizard->AbandonRun();
    telemetry::SaveEvents();
  });
  // Stays 1 if the loop ends without onClosed.
  int result = 1;
  options.onClosed = [&result, &wizard](int exitCode) {
    result = exitCode;
    // Cleared so that a later display loss does not call AbandonRun on a dialog the toolkit may
    // delete.
    wizard = nullptr;
    platform::QuitGuiLoop();
  };
  wizard = new SetupDialog(params, std::move(options));  // the toolkit deletes it after Destroy
  wizard->Show();
  wizard->Raise();
  platform::RunGuiLoop();
  // The handler refers to locals of this call, so it must not outlive it.
  platform::SetDisplayLostHandler(nullptr);
  return result;
}

}  // namespace ui
