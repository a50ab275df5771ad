/*
 * Computes the outer rectangle of a top-level window: the work area of a monitor is looked up,
 * then Inside clamps the wanted position into it, centred for a new window or kept where an
 * existing one stands.
 */
#include "ui/window_place_win.h"

#include <algorithm>

namespace ui {
namespace {

RECT WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // Without a monitor, or when its info cannot be read, the system's primary work area is used.
  if (monitor && ::GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The rectangle moved inside `area`; one larger than the area keeps its top left in it.
RECT Inside(const RECT& area, int left, int top, int width, int height) {
  // Example: area 0..1000 and width 1200 give min(left, -200), then max(0, …) moves left to 0, so
  // the right edge overflows instead.
  left = std::max<int>(area.left, std::min<int>(left, area.right - width));
  top = std::max<int>(area.top, std::min<int>(top, area.bottom - height));
  return {left, top, left + width, top + height};
}

}  // namespace

RECT CentredOnWorkArea(int width, int height) {
  POINT pointer{};
  ::GetCursorPos(&pointer);
  const RECT area = WorkAreaOf(::MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY));
  return Inside(area, area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2,
                width, height);
}

RECT KeptOnWorkArea(HWND window, int width, int height) {
  RECT now{};
  ::GetWindowRect(window, &now);
  return Inside(WorkAreaOf(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)), now.left, now.top, width, height);
}

}  // namespace ui
