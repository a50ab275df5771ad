#include "ui/position_image_wx.h"

namespace ui {

PositionImage::PositionImage(wxWindow* parent, wxWindowID id, ImagePtr image, int flags)
    : PaintedControl(parent, id), image_(std::move(image)), flags_(flags) {}

void PositionImage::SetImage(const ImagePtr& image) {
  image_ = image;
  Refresh();
}

void PositionImage::SetFlags(int flags) {
  flags_ = flags;
  Refresh();
}

void PositionImage::Draw(wxDC& dc) {
  const wxSize client = GetClientSize(), image = ImageSize(image_);
  const Point at = PlaceImage({client.GetWidth(), client.GetHeight()}, {image.GetWidth(), image.GetHeight()}, flags_);
  DrawImage(dc, image_, wxPoint(at.x, at.y));
}

}  // namespace ui
