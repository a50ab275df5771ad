// Where the wizard's top-level windows go on Windows: on the work area (the
// screen without the taskbar) of a monitor, never half off it.
#pragma once

#include <windows.h>
#undef LoadString

namespace ui {

// A new window of `width` x `height` (its outer size), centred on the work
// area of the monitor under the pointer: the one the user started it on.
RECT CentredOnWorkArea(int width, int height);

// `window` resized to `width` x `height` where it is now (the user may have
// moved it), shifted only as far as it takes to stay on its monitor's work
// area.
RECT KeptOnWorkArea(HWND window, int width, int height);

}  // namespace ui
