// The question before the wizard when both earlier clients are installed
// and signed in to different accounts: may the new client replace both?
#pragma once

namespace ui {

inline constexpr int kMigrationContinue = 11;

// Logs and records the question, shows it in the task dialog (Cancel, the
// default, and Continue) and returns the button's id: 11 to continue.
int AskMigrationConfirmation();

// The question alone, in the toolkit's own dialog: the button's id.
int ShowMigrationQuestion();

}  // namespace ui
