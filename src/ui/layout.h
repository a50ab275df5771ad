// The resolution-aware layout of the progress page: elements with margins
// given in 96-dpi units, placed one after another on a canvas. Elements
// reach their controls only through functions, so the layout can be
// computed and tested without a window.
#pragma once

#include <functional>
#include <memory>

namespace ui::Layout {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Pixels per inch, horizontally and vertically.
struct Resolution {
  int x = 96;
  int y = 96;
};

// value x dpi / 96, rounded half away from zero (as MulDiv rounds).
int Scale(int value, int dpi);

// A height the design fixes, grown to hold a text `textHeight` high with
// `padding` about it when the desktop's text is larger than the design's.
inline int HoldingText(int designed, int textHeight, int padding) {
  return designed > textHeight + padding ? designed : textHeight + padding;
}

// What a screen can have: from half the usual resolution to five times it
// (the largest scaling a desktop offers). Anything else is a broken reading
// or setting, and would grow the pictures without bound.
inline constexpr int kMinimumDpi = 48;
inline constexpr int kMaximumDpi = 480;

// The screen's resolution, read once from the screen when the toolkit runs;
// 96 until then. Tests set it. Each value is held within the bounds above.
Resolution ScreenResolution();
void SetScreenResolution(Resolution resolution);

class Element {
 public:
  virtual ~Element() = default;
  // Width and height including the margins.
  virtual Size TotalSize(const Resolution& resolution) = 0;
  // Positions the element inside `rect`.
  virtual void Place(const Resolution& resolution, const Rect& rect) = 0;
  // Width and height without the margins.
  virtual Size ContentSize(const Resolution& resolution) = 0;
  virtual void SetContentRect(const Rect& rect) = 0;
};

// An element with margins in 96-dpi units around its content.
class ElementWithMargins : public Element {
 public:
  ElementWithMargins(int left, int top, int right, int bottom)
      : left_(left), top_(top), right_(right), bottom_(bottom) {}
  Size TotalSize(const Resolution& resolution) override;
  void Place(const Resolution& resolution, const Rect& rect) override;

 private:
  int left_, top_, right_, bottom_;
};

// A text: measured word-wrapped in the scaled width; as high as the text or
// the scaled minimum height, whichever is larger.
class TextStatic : public ElementWithMargins {
 public:
  // Measures the text wrapped at a width in pixels.
  using Measure = std::function<Size(int maximumWidth)>;
  using Move = std::function<void(const Rect& rect)>;

  TextStatic(int left, int top, int right, int bottom, int width, int minimumHeight, Measure measure, Move move);
  Size ContentSize(const Resolution& resolution) override;
  void SetContentRect(const Rect& rect) override;

 private:
  int width_, minimumHeight_;
  Measure measure_;
  Move move_;
};

// A control of a fixed size in 96-dpi units.
class Control : public ElementWithMargins {
 public:
  using Move = std::function<void(const Rect& rect)>;
  Control(int left, int top, int right, int bottom, int height, int width, Move move);
  Size ContentSize(const Resolution& resolution) override;
  void SetContentRect(const Rect& rect) override;

 private:
  int height_, width_;
  Move move_;
};

// A picture at its own (already scaled) pixel size; its rectangle goes to
// the caller, who draws it there.
class ImageLayout : public ElementWithMargins {
 public:
  ImageLayout(int left, int top, int right, int bottom, Size imageSize, Rect* target);
  Size ContentSize(const Resolution& resolution) override;
  void SetContentRect(const Rect& rect) override;

 private:
  Size imageSize_;
  Rect* target_;  // owned by the caller; outlives the layout
};

// Where the next element goes; mode 1 puts it level with the top of the last
// placed rectangle, mode 2 below it, mode 0 at the cursor.
class Canvas {
 public:
  enum Mode { AtCursor = 0, LevelWithLast = 1, BelowLast = 2 };

  Canvas(Resolution resolution, int width, int minimumHeight, int bottomPadding = 0, int cursorX = 0, int cursorY = 0)
      : resolution_(resolution),
        width_(width),
        minimumHeight_(minimumHeight),
        bottomPadding_(bottomPadding),
        cursorX_(cursorX),
        cursorY_(cursorY) {}

  Rect Add(Element& element, Mode mode);
  Size GetSize() const;

 private:
  Resolution resolution_;
  int width_, minimumHeight_, bottomPadding_, cursorX_, cursorY_;  // 96-dpi units
  int lowestBottom_ = 0;                                              // pixels
  Rect last_;                                                         // pixels
};

}  // namespace ui::Layout
