/*
 * Computes pixel rectangles for a page from sizes and margins in 96-dpi units. Canvas::Add asks an
 * element for its total size and picks its top from the cursor or the last rectangle. It then
 * calls Place, which strips the scaled margins and hands the content rectangle to the element's
 * callback or target. The screen resolution is one process-wide value, clamped when set.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cstdint>

namespace ui::Layout {
namespace {

Resolution& CurrentResolution() {
  static Resolution resolution;
  return resolution;
}

}  // namespace

int Scale(int value, int dpi) {
  const std::int64_t product = static_cast<std::int64_t>(value) * dpi;
  const std::int64_t half = 48;  // half of 96
  // Adding half the divisor before dividing rounds halves away from zero: Scale(1, 144) is (144 +
  // 48) / 96 = 2, and Scale(-1, 144) is -2.
  return static_cast<int>(product >= 0 ? (product + half) / 96 : -((-product + half) / 96));
}

Resolution ScreenResolution() { return CurrentResolution(); }

void SetScreenResolution(Resolution resolution) {
  // Each axis is clamped on its own: a reading of 0 becomes 48 and 600 becomes 480.
  resolution.x = std::clamp(resolution.x, kMinimumDpi, kMaximumDpi);
  resolution.y = std::clamp(resolution.y, kMinimumDpi, kMaximumDpi);
  CurrentResolution() = resolution;
}

Size ElementWithMargins::TotalSize(const Resolution& r) {
  const Size content = ContentSize(r);
  return Size{content.width + Scale(left_ + right_, r.x), content.height + Scale(top_ + bottom_, r.y)};
}

void ElementWithMargins::Place(const Resolution& r, const Rect& rect) {
  SetContentRect(Rect{rect.left + Scale(left_, r.x), rect.top + Scale(top_, r.y), rect.right - Scale(right_, r.x),
                      rect.bottom - Scale(bottom_, r.y)});
}

TextStatic::TextStatic(int left, int top, int right, int bottom, int width, int minimumHeight, Measure measure,
                       Move move)
    : ElementWithMargins(left, top, right, bottom),
      width_(width),
      minimumHeight_(minimumHeight),
      measure_(std::move(measure)),
      move_(std::move(move)) {}

Size TextStatic::ContentSize(const Resolution& r) {
  // Without a measure the width is 0 and the height is the scaled minimum, which is 30 pixels for
  // 20 units at 144 dpi.
  const Size measured = measure_ ? measure_(Scale(width_, r.x)) : Size{};
  return Size{measured.width, std::max(measured.height, Scale(minimumHeight_, r.y))};
}

void TextStatic::SetContentRect(const Rect& rect) {
  if (move_) move_(rect);
}

Control::Control(int left, int top, int right, int bottom, int height, int width, Move move)
    : ElementWithMargins(left, top, right, bottom), height_(height), width_(width), move_(std::move(move)) {}

Size Control::ContentSize(const Resolution& r) { return Size{Scale(width_, r.x), Scale(height_, r.y)}; }

void Control::SetContentRect(const Rect& rect) {
  if (move_) move_(rect);
}

ImageLayout::ImageLayout(int left, int top, int right, int bottom, Size imageSize, Rect* target)
    : ElementWithMargins(left, top, right, bottom), imageSize_(imageSize), target_(target) {}

Size ImageLayout::ContentSize(const Resolution&) { return imageSize_; }

void ImageLayout::SetContentRect(const Rect& rect) {
  if (target_) *target_ = rect;
}

Rect Canvas::Add(Element& element, Mode mode) {
  const Size size = element.TotalSize(resolution_);
  const int x = Scale(cursorX_, resolution_.x);
  int y = Scale(cursorY_, resolution_.x);
  // The x always comes from the cursor; only the top follows the last rectangle.
  if (mode == LevelWithLast) y = last_.top;
  if (mode == BelowLast) y = last_.bottom;
  const Rect rect{x, y, x + size.width, y + size.height};
  last_ = rect;
  element.Place(resolution_, rect);
  lowestBottom_ = std::max(lowestBottom_, rect.bottom);
  return rect;
}

Size Canvas::GetSize() const {
  // The width is the scaled design width whatever was placed. The height is the larger of the
  // scaled minimum and the lowest bottom plus the padding.
  return Size{Scale(width_, resolution_.x),
              std::max(Scale(minimumHeight_, resolution_.y), lowestBottom_ + Scale(bottomPadding_, resolution_.y))};
}

}  // namespace ui::Layout
