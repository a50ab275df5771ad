/*
 * Shows the migration question in the shared task dialog, Cancel first and default, then Continue,
 * and returns the chosen button's command id.
 */
#include "ui/migration_question.h"

#include <wx/window.h>

#include "strings/localized_strings.h"
#include "ui/task_dialog_wx.h"

namespace ui {

int ShowMigrationQuestion() {
  auto dialog = NxTaskDialog::Dialog::Create(
      {NxTaskDialog::Button{NxTaskDialog::Dialog::kCancel, 1700, /*isDefault=*/true, false, 25},
       NxTaskDialog::Button{kMigrationContinue, 1701, false, false, 25}},
      L"", strings::LoadString(1702));
  return NxTaskDialog::Dialog::ShowModal(wxGetActiveWindow(), dialog).commandId;
}

}  // namespace ui
