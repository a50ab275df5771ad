#include "ui/ui_trace.h"

#include <mutex>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace ui {

void Trace(const std::string& what, const std::wstring& text) {
  static const std::string path = platform::TestHookValue(platform::TestHook::UiTrace).value_or("");
  if (path.empty()) return;
  static const std::int64_t started = platform::MonotonicMilliseconds();
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  // Regular files only: a FIFO at the name must not hold the wizard.
  platform::File file = platform::OpenFile(
      path, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenAppend | platform::kOpenRegularOnly);
  if (!file.valid()) return;
  std::string line = std::to_string(platform::MonotonicMilliseconds() - started) + " " + what;
  if (!text.empty()) line += " " + platform::ToUtf8(text);
  for (char& c : line) {
    if (c == '\n') c = '|';  // one line per change
  }
  file.WriteAll(line + "\n");
}

}  // namespace ui
