// Which display the environment names answers at all, asked with a
// deadline before the toolkit connects: a display server that is stopped,
// or a socket that accepts and never answers (or answers a byte and then
// nothing), would otherwise hold the toolkit's own connect (and the
// wizard's single-instance guard) for ever.
#pragma once

#include <chrono>

namespace platform {

enum class AnsweringDisplay { Neither, Wayland, X11 };

// The display that answers a connection's first request in whole within
// `limit`: the Wayland display (WAYLAND_DISPLAY) first, given half the time
// when an X display is named too, so that a silent compositor leaves the X
// display its chance; then the X display (DISPLAY). An X server that
// refuses us (authorization) has answered too.
AnsweringDisplay FindAnsweringDisplay(std::chrono::milliseconds limit);

}  // namespace platform
