// Whether the display the environment names answers at all, asked with a
// deadline before the toolkit connects: a display server that is stopped,
// or a socket that accepts and never answers, would otherwise hold the
// toolkit's own connect (and the wizard's single-instance guard) for ever.
#pragma once

#include <chrono>

namespace platform {

// True when the Wayland display (WAYLAND_DISPLAY) or the X display
// (DISPLAY) answers a connection's first request within `limit`; an X
// server that refuses us (authorization) has answered too.
bool DisplayAnswers(std::chrono::milliseconds limit);

}  // namespace platform
