#include "ui/position_image_wx.h"

#include "ui/accessible_wx.h"

namespace ui {

PositionImage::PositionImage(wxWindow* parent, wxWindowID id, ImagePtr image, int flags)
    : PaintedControl(parent, id), image_(std::move(image)), flags_(flags) {
  // A picture that says nothing a text does not say: readers pass it by.
  DescribeForReaders(*this, ReaderRole::Picture, L"");
}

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
