/*
 * Shows messages through an installed presenter, else through a modal wxWidgets dialog once the
 * toolkit starts, else on standard error. The dialog is owned by the innermost MessageOwner's
 * window when that window is shown, and otherwise by the toolkit's top window. A show handler
 * raises the dialog above everything.
 */
#include "platform/message_box.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/gui_session.h"
#include "platform/text.h"

namespace platform {
namespace {

std::mutex presenterLock;
MessagePresenter presenter;  // guarded by presenterLock

MessageResult WriteToStandardError(std::wstring_view text, std::wstring_view caption, const MessageOptions& options) {
  std::string out = ToUtf8(caption);
  if (options.icon == MessageIcon::Error) out = "Error: " + out;
  out += "\n" + ToUtf8(text) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  // With nobody to answer, a yes/no question reads as No.
  return options.buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
}

// The dialog is always centred and kept on top. A default of No selects wxNO_DEFAULT, and any
// other default for YesNo gives wxYES_DEFAULT.
long StyleOf(const MessageOptions& options) {
  long style = wxCENTRE | wxSTAY_ON_TOP;
  switch (options.icon) {
    case MessageIcon::Error: style |= wxICON_ERROR; break;
    case MessageIcon::Warning: style |= wxICON_WARNING; break;
    case MessageIcon::Information: style |= wxICON_INFORMATION; break;
    case MessageIcon::Question: style |= wxICON_QUESTION; break;
    case MessageIcon::None: style |= wxICON_NONE; break;
  }
  if (options.buttons == MessageButtons::YesNo) {
    style |= wxYES_NO | (options.defaultButton == MessageResult::No ? wxNO_DEFAULT : wxYES_DEFAULT);
  } else {
    style |= wxOK;
  }
  return style;
}

MessageResult ShowDialog(std::wstring_view text, std::wstring_view caption, const MessageOptions& options) {
  auto* owner = static_cast<wxWindow*>(MessageOwner::Current());
  // A hidden or absent owner falls back to the top window, which may be null and then leaves the
  // dialog without an owner.
  if (!owner || !owner->IsShown()) owner = wxTheApp->GetTopWindow();
  wxMessageDialog dialog(owner, wxString(std::wstring(text)), wxString(std::wstring(caption)),
                         StyleOf(options));
  // In front of every other window, the wizard included.
  dialog.Bind(wxEVT_SHOW, [&dialog](wxShowEvent& event) {
    if (event.IsShown()) dialog.Raise();
    // Skip lets the toolkit's own show handling run as well.
    event.Skip();
  });
  const int answer = dialog.ShowModal();
  // Any answer but Yes counts as No.
  if (options.buttons == MessageButtons::YesNo) return answer == wxID_YES ? MessageResult::Yes : MessageResult::No;
  return MessageResult::Ok;
}

}  // namespace

MessageResult ShowMessageBox(std::wstring_view text, std::wstring_view caption, const MessageOptions& options) {
  MessagePresenter current;
  {
    std::lock_guard<std::mutex> guard(presenterLock);
    current = presenter;
  }
  if (current) return current(text, caption, options);
  // After one successful start, StartGui returns at once; a failed start is tried again on the
  // next message.
  if (StartGui()) return ShowDialog(text, caption, options);
  return WriteToStandardError(text, caption, options);
}

void SetMessagePresenter(MessagePresenter p) {
  std::lock_guard<std::mutex> guard(presenterLock);
  presenter = std::move(p);
}

}  // namespace platform
