#include <windows.h>

#include <mutex>
#include <string>

#include "platform/message_box.h"

namespace platform {
namespace {

std::mutex presenterLock;
MessagePresenter presenter;  // guarded by presenterLock

UINT StyleOf(const MessageOptions& options) {
  UINT style = MB_SETFOREGROUND;
  switch (options.icon) {
    case MessageIcon::Error: style |= MB_ICONERROR; break;
    case MessageIcon::Warning: style |= MB_ICONWARNING; break;
    case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
    case MessageIcon::None: break;
  }
  if (options.buttons == MessageButtons::YesNo) {
    style |= MB_YESNO | (options.defaultButton == MessageResult::No ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
  } else {
    style |= MB_OK;
  }
  return style;
}

}  // namespace

MessageResult ShowMessageBox(std::wstring_view text, std::wstring_view caption, const MessageOptions& options) {
  MessagePresenter current;
  {
    std::lock_guard<std::mutex> guard(presenterLock);
    current = presenter;
  }
  if (current) return current(text, caption, options);
  // The wizard's window even when another program is active (then this
  // thread has no active window, and a box without owner could hide
  // behind the wizard while the wizard still took clicks).
  HWND owner = static_cast<HWND>(MessageOwner::Current());
  if (!owner || !::IsWindowVisible(owner)) owner = ::GetActiveWindow();
  const int answer = ::MessageBoxW(owner, std::wstring(text).c_str(), std::wstring(caption).c_str(),
                                   StyleOf(options));
  if (options.buttons == MessageButtons::YesNo) return answer == IDYES ? MessageResult::Yes : MessageResult::No;
  return MessageResult::Ok;
}

void SetMessagePresenter(MessagePresenter p) {
  std::lock_guard<std::mutex> guard(presenterLock);
  presenter = std::move(p);
}

}  // namespace platform
