// The window toolkit (wxWidgets on GTK), started once per process when a
// display can be opened, so that message boxes and the wizard can show.
#pragma once

#include <functional>

namespace platform {

// Whether DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayConfigured();

// Starts the toolkit unless it runs already; false when no display is
// configured, the display does not answer within a few seconds (a stopped
// server), or the toolkit cannot open it. Call on the main thread.
bool StartGui();

// What to do when the connection to the display breaks while the toolkit
// runs (the display server ended), or when the toolkit's start does not
// come back (a display that answered and then went silent): `handler` runs
// once, on the thread that noticed, and the process then ends with exit
// code 1. Without a handler it just ends.
void SetDisplayLostHandler(std::function<void()> handler);

// Whether the toolkit runs.
bool GuiRunning();

// Runs the toolkit's event loop until the last window is gone or
// QuitGuiLoop is called; returns at once when the toolkit does not run.
void RunGuiLoop();
void QuitGuiLoop();

}  // namespace platform
