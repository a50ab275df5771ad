/*
 * The Windows PositionImage places a GDI+ picture by the shared PlaceImage rule and repaints when
 * its image or flags change. It describes itself to readers as a graphic with an empty name.
 */
#include "ui/position_image_win.h"

#include <oleacc.h>

namespace ui {

PositionImage::PositionImage(HWND parent, int id, BitmapPtr image, int flags)
    : PaintedControl(parent, id), image_(std::move(image)), flags_(flags) {}

void PositionImage::SetImage(const BitmapPtr& image) {
  // Setting the same pointer again skips the repaint.
  if (image == image_) return;
  image_ = image;
  Refresh();
}

void PositionImage::SetFlags(int flags) {
  flags_ = flags;
  Refresh();
}

AccessiblePart PositionImage::DescribeSelf() const { return {L"", ROLE_SYSTEM_GRAPHIC}; }

void PositionImage::Draw(HDC dc, const RECT& client) {
  if (!image_) return;
  const SIZE size = PictureSize(image_);
  const Point at = PlaceImage({client.right, client.bottom}, {size.cx, size.cy}, flags_);
  DrawPicture(dc, image_, at.x, at.y);
}

}  // namespace ui
