/*
 * Wraps the platform's migration question with a log line and event counts. The asked event is
 * counted before the question is shown; afterwards the answer counts as continued or declined.
 */
#include "ui/migration_question.h"

#include "diag_core/setup_log.h"
#include "telemetry/activity_codes.h"
#include "telemetry/activity_store.h"

namespace ui {

int AskMigrationConfirmation() {
  namespace activity = telemetry::activity;
  diag::Log(L"Asking for migration confirmation...");
  telemetry::CountEvent(activity::kMigrationAsked);
  const int answer = ShowMigrationQuestion();
  // Any id other than 11 counts as declined, including Cancel's 2.
  if (answer != kMigrationContinue) {
    diag::Log(L"Migration canceled");
    telemetry::CountEvent(activity::kMigrationDeclined);
  } else {
    telemetry::CountEvent(activity::kMigrationContinued);
  }
  return answer;
}

}  // namespace ui
