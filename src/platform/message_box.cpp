/*
 * Routes each message to the installed presenter or, without one, to standard error: the caption
 * first (prefixed "Error: " for the error icon), then the text. The presenter is copied under the
 * lock and called outside it, so a presenter may replace the presenter itself without deadlocking.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/text.h"

namespace platform {
namespace {

std::mutex presenterLock;
MessagePresenter presenter;  // guarded by presenterLock

void WriteToStandardError(std::wstring_view text, std::wstring_view caption, MessageIcon icon) {
  std::string out = ToUtf8(caption);
  if (icon == MessageIcon::Error) out = "Error: " + out;
  out += "\n" + ToUtf8(text) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void ShowMessageBox(std::wstring_view text, std::wstring_view caption, MessageIcon icon) {
  MessagePresenter current;
  {
    std::lock_guard<std::mutex> guard(presenterLock);
    current = presenter;
  }
  if (current) {
    current(text, caption, icon);
  } else {
    WriteToStandardError(text, caption, icon);
  }
}

void SetMessagePresenter(MessagePresenter p) {
  std::lock_guard<std::mutex> guard(presenterLock);
  presenter = std::move(p);
}

}  // namespace platform
