/*
 * Computes a picture's top-left corner inside a client area from its flags, and the partner page's
 * width scaled from its design value.
 */
#include "ui/placement.h"

namespace ui {

Point PlaceImage(Layout::Size client, Layout::Size image, int flags) {
  Point at;
  if (flags & kRight) {
    at.x = client.width - image.width;
  } else if (flags & kCenterH) {
    // Client 100 wide and image 40 give x = 30; an image wider than the client gives a negative x.
    at.x = (client.width - image.width) / 2;
  }
  if (flags & kBottom) {
    at.y = client.height - image.height;
  } else if (flags & kCenterV) {
    at.y = (client.height - image.height) / 2;
  }
  return at;
}

int PartnerPageWidth(const Layout::Resolution& resolution) { return Layout::Scale(495, resolution.x); }

}  // namespace ui
