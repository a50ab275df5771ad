// The window toolkit (wxWidgets on GTK), started once per process when a
// display can be opened, so that message boxes and the wizard can show.
#pragma once

namespace platform {

// Whether DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayConfigured();

// Starts the toolkit unless it runs already; false when no display is
// configured or the toolkit cannot open it. Call on the main thread.
bool StartGui();

// Whether the toolkit runs.
bool GuiRunning();

// Runs the toolkit's event loop until the last window is gone or
// QuitGuiLoop is called; returns at once when the toolkit does not run.
void RunGuiLoop();
void QuitGuiLoop();

}  // namespace platform
