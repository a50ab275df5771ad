// The wizard's pictures on Windows: PNGs of the program's RT_RCDATA
// resources decoded with GDI+, scaled once for the screen, and drawn.
#pragma once

#include <windows.h>

#include <memory>

namespace Gdiplus {
class Bitmap;
}

namespace ui {

using BitmapPtr = std::shared_ptr<Gdiplus::Bitmap>;

// Starts GDI+ for the process (once; it stays until the process ends).
void StartGdiPlus();

// The picture `id` of the program's resources; null when there is none or
// it does not decode.
BitmapPtr LoadPicture(int id);

// The progress page's pictures are drawn for 216 dpi: at another resolution
// a copy of (width x dpi / 216, height x dpi / 216), made with a bicubic
// filter; at 216 the picture itself.
BitmapPtr ScaleForScreen(const BitmapPtr& picture, int dpi);

// The picture's size in pixels; 0 x 0 for none.
SIZE PictureSize(const BitmapPtr& picture);

// Draws the picture at its own size with its top-left corner at (x, y).
void DrawPicture(HDC dc, const BitmapPtr& picture, int x, int y);

}  // namespace ui
