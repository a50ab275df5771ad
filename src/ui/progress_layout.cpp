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
  return out;
}

}  // namespace ui
