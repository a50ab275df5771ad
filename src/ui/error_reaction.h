// What the wizard of either toolkit does about an engine error before it
// closes: the trace lines, the activity, and the message or the report
// question.
#pragma once

#include <functional>
#include <string>

#include "ui/wizard_rules.h"

namespace ui {

// `ask` runs the question it is given as the wizard runs its questions
// (holding the engine's events while it is open).
void ReactToError(SetupError error, const std::wstring& clickHost,
                  const std::function<void(const std::function<void()>& question)>& ask);

}  // namespace ui
