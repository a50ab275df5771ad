#include <windows.h>

#include "platform/gui_session.h"

namespace platform {

// A Windows program has its desktop: the window toolkit is the system's.
bool DisplayConfigured() { return true; }
bool StartGui() { return true; }
bool GuiRunning() { return true; }

void RunGuiLoop() {
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void QuitGuiLoop() { ::PostQuitMessage(0); }

// The desktop does not go away under a running program.
void SetDisplayLostHandler(std::function<void()>) {}

}  // namespace platform
