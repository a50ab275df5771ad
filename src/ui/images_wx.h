// The wizard's pictures: decoded from the resources compiled into the
// program, scaled once for the screen, measured and drawn.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

#include <memory>

namespace ui {

using ImagePtr = std::shared_ptr<const wxImage>;

// The picture `id`, decoded: an image of its own on every call. Empty for
// id 0 or an id the program does not hold; an image that is not Ok when the
// bytes do not decode. An empty or broken image draws nothing and measures
// 0 x 0.
ImagePtr LoadImage(int id);

// PNG bytes decoded into an image of its own; not Ok when they do not decode.
ImagePtr DecodeImage(const unsigned char* data, std::size_t size);

// The pixel size of an image; 0 x 0 for an empty or broken one.
wxSize ImageSize(const ImagePtr& image);

// The progress page's pictures are drawn for 216 dpi: at another resolution
// a copy of (width x dpi / 216, height x dpi / 216), each truncated, made
// with a bicubic filter; at 216 the image itself.
ImagePtr ScaleForScreen(const ImagePtr& image, int dpi);

// Draws the image at its own size with its top-left corner at `at`;
// nothing for an empty or broken image.
void DrawImage(wxDC& dc, const ImagePtr& image, const wxPoint& at);

// The icon group `id` as a window's icon bundle (every size it holds).
wxIconBundle LoadIconBundle(int id);

}  // namespace ui
