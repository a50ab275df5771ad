/*
 * A wx control that paints one image at its own size, placed inside its client area by flags. The
 * setters store the new value and repaint, and Draw works out the spot through Position at every
 * paint.
 */
#include "ui/position_image.h"

namespace ui {

PositionImage::PositionImage(wxWindow* parent, wxWindowID id, ImagePtr image, int flags)
    : PaintedControl(parent, id), image_(std::move(image)), flags_(flags) {}

void PositionImage::SetImage(const ImagePtr& image) {
  image_ = image;
  // Refresh queues a repaint, so Draw runs again with the new image.
  Refresh();
}

void PositionImage::SetFlags(int flags) {
  flags_ = flags;
  Refresh();
}

wxPoint PositionImage::Position(const wxSize& client, const wxSize& image, int flags) {
  wxPoint at(0, 0);
  if (flags & kRight) {
    at.x = client.GetWidth() - image.GetWidth();
  } else if (flags & kCenterH) {
    at.x = (client.GetWidth() - image.GetWidth()) / 2;
  }
  if (flags & kBottom) {
    at.y = client.GetHeight() - image.GetHeight();
  } else if (flags & kCenterV) {
    at.y = (client.GetHeight() - image.GetHeight()) / 2;
  }
  return at;
}

// Worked out at each paint, so the placement follows the control's current client size.
void PositionImage::Draw(wxDC& dc) { DrawImage(dc, image_, Position(GetClientSize(), ImageSize(image_), flags_)); }

}  // namespace ui
