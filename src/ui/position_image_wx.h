// PositionImage: a picture drawn at its own size inside the control, placed
// by the flags of placement.h.
#pragma once

#include "ui/images_wx.h"
#include "ui/painted_control_wx.h"
#include "ui/placement.h"

namespace ui {

class PositionImage : public PaintedControl {
 public:
  static constexpr int kCenterH = ui::kCenterH, kRight = ui::kRight, kCenterV = ui::kCenterV, kBottom = ui::kBottom;

  PositionImage(wxWindow* parent, wxWindowID id, ImagePtr image = nullptr, int flags = 0);
  void SetImage(const ImagePtr& image);
  void SetFlags(int flags);


 protected:
  void Draw(wxDC& dc) override;

 private:
  ImagePtr image_;
  int flags_;
};

}  // namespace ui
