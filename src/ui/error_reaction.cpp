/*
 * Maps an engine error to its reaction and carries it out. It traces the error, counts the
 * activity when one is set, and then shows either the report question or a localized message box
 * through ask.
 */
#include "ui/error_reaction.h"

#include "diag/error_report.h"
#include "platform/message_box.h"
#include "strings/localized_strings.h"
#include "telemetry/activity_store.h"
#include "ui/ui_trace.h"

namespace ui {

void ReactToError(SetupError error, const std::wstring& clickHost,
                  const std::function<void(const std::function<void()>& question)>& ask) {
  Trace("error", std::to_wstring(error));
  const ErrorReaction reaction = ReactionTo(error);
  if (reaction.activity != 0) telemetry::CountEvent(reaction.activity);
  if (reaction.reportQuestion != 0) {
    Trace("report-question", std::to_wstring(reaction.reportQuestion));
    // The question captures locals by reference, so ask must run it before returning.
    ask([&] { diag::AskForReport(reaction.reportQuestion, clickHost); });
  } else {
    Trace("message", strings::LoadString(reaction.text));
    ask([&] {
      platform::ShowMessageBox(strings::LoadString(reaction.text), strings::LoadString(reaction.caption),
                               {reaction.icon});
    });
  }
}

}  // namespace ui
