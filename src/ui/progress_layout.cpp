#include "ui/progress_layout.h"

namespace ui {

ProgressLayout LayOutProgressPage(const Layout::Resolution& resolution, const ProgressLayoutInput& input) {
  using namespace Layout;
  ProgressLayout out;
  auto into = [](Rect* target) { return [target](const Rect& r) { *target = r; }; };
  // Margins and sizes in 96-dpi units: left, top, right, bottom, then size.
  ImageLayout logo(0, 0, 0, 0, input.logo, &out.logo);
  TextStatic title(32, 25, 0, 0, 178, 42, input.title, into(&out.title));
  TextStatic text(32, 18, 0, 0, 182, 60, input.text, into(&out.text));
  Control bar(250, 26, 0, 0, 10, 182, into(&out.bar));
  Control label(213, 22, 0, 0, 15, 31, into(&out.label));
  ImageLayout picture(215, 52, 0, 0, input.picture, &out.picture);

  Canvas canvas(resolution, 465, 252);
  canvas.Add(logo, Canvas::AtCursor);
  canvas.Add(title, Canvas::BelowLast);
  canvas.Add(text, Canvas::BelowLast);
  canvas.Add(bar, Canvas::AtCursor);
  canvas.Add(label, Canvas::AtCursor);
  canvas.Add(picture, Canvas::AtCursor);
  out.page = canvas.GetSize();
  // Text larger than the design's (the desktop's text scale) widens the
  // label away from the bar and grows it about its middle.
  if (input.label.width > out.label.width()) out.label.left = out.label.right - input.label.width;
  if (const int grow = input.label.height - out.label.height(); grow > 0) {
    out.label.top -= grow / 2;
    out.label.bottom += grow - grow / 2;
  }
  return out;
}

}  // namespace ui
