#include "ui/migration_question.h"

#include <wx/window.h>

#include "diag_core/setup_log.h"
#include "strings/localized_strings.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"
#include "ui/task_dialog_wx.h"

namespace ui {

int AskMigrationConfirmation() {
  namespace activity = telemetry::activity;
  diag::Log(L"Asking for migration confirmation...");
  telemetry::CountEvent(activity::kMigrationAsked);
  auto dialog = NxTaskDialog::Dialog::Create(
      {NxTaskDialog::Button{NxTaskDialog::Dialog::kCancel, 1700, /*isDefault=*/true, false, 25},
       NxTaskDialog::Button{kMigrationContinue, 1701, false, false, 25}},
      L"", strings::LoadString(1702));
  const int answer = NxTaskDialog::Dialog::ShowModal(wxGetActiveWindow(), dialog).commandId;
  if (answer != kMigrationContinue) {
    diag::Log(L"Migration canceled");
    telemetry::CountEvent(activity::kMigrationDeclined);
  } else {
    telemetry::CountEvent(activity::kMigrationContinued);
  }
  return answer;
}

}  // namespace ui
