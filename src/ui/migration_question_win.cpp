#include "ui/migration_question.h"

namespace ui {

// Asked only by the wizard, which this build does not have yet: the
// question is never shown, and the answer is Cancel.
int AskMigrationConfirmation() { return 2; }

}  // namespace ui
