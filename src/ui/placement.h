// Where the wizard's self-drawn parts go, as both toolkits place them: a
// picture inside its control, and the width of the partner page.
#pragma once

#include "ui/layout.h"

namespace ui {

// How a picture sits in its control: 1 centre horizontally, 2 right (wins
// over 1), 4 centre vertically, 8 bottom (wins over 4); without flags at the
// top left.
enum ImageFlags { kCenterH = 1, kRight = 2, kCenterV = 4, kBottom = 8 };

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Where the picture's top-left corner goes in a client area of `client`.
Point PlaceImage(Layout::Size client, Layout::Size image, int flags);

// The client width of the partner page: 495 at 96 dpi.
int PartnerPageWidth(const Layout::Resolution& resolution);

}  // namespace ui
