// PositionImage: a picture drawn at its own size inside the control, placed
// by flags: 1 centre horizontally, 2 right (wins over 1), 4 centre
// vertically, 8 bottom (wins over 4); without flags at the top left.
#pragma once

#include "ui/images.h"
#include "ui/painted_control.h"

namespace ui {

class PositionImage : public PaintedControl {
 public:
  enum Flags { kCenterH = 1, kRight = 2, kCenterV = 4, kBottom = 8 };

  PositionImage(wxWindow* parent, wxWindowID id, ImagePtr image = nullptr, int flags = 0);
  void SetImage(const ImagePtr& image);
  void SetFlags(int flags);

  // Where the image's top-left corner goes in a client area of `client`.
  static wxPoint Position(const wxSize& client, const wxSize& image, int flags);

 protected:
  void Draw(wxDC& dc) override;

 private:
  ImagePtr image_;
  int flags_;
};

}  // namespace ui
