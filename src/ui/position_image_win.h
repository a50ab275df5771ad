// PositionImage on Windows: a GDI+ picture drawn at its own size inside the
// control, placed by the flags of placement.h.
#pragma once

#include "ui/images_win.h"
#include "ui/painted_control_win.h"
#include "ui/placement.h"

namespace ui {

class PositionImage : public PaintedControl {
 public:
  static constexpr int kCenterH = ui::kCenterH, kRight = ui::kRight, kCenterV = ui::kCenterV, kBottom = ui::kBottom;

  PositionImage(HWND parent, int id, BitmapPtr image = nullptr, int flags = 0);
  void SetImage(const BitmapPtr& image);
  void SetFlags(int flags);
  const BitmapPtr& image() const { return image_; }

 protected:
  // A picture that says nothing a text does not say: readers pass it by.
  AccessiblePart DescribeSelf() const override;
  void Draw(HDC dc, const RECT& client) override;

 private:
  BitmapPtr image_;
  int flags_;
};

}  // namespace ui
