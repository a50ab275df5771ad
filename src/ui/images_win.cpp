/*
 * Loads PNG pictures from the program's RT_RCDATA resources into GDI+ bitmaps, scales them from
 * 216 dpi to the screen, and draws them on a device context. LoadPicture starts GDI+ before
 * decoding, and once started it stays running for the process.
 */
#include <windows.h>
#include <objidl.h>

#include <algorithm>
// GDI+'s headers use min and max, which the build keeps out of windows.h.
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstring>

#include "ui/images_win.h"

namespace ui {

void StartGdiPlus() {
  // The static's initialiser runs once even with several threads; the startup token is not kept,
  // so GDI+ is never shut down.
  static const bool started = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  (void)started;
}

BitmapPtr LoadPicture(int id) {
  StartGdiPlus();
  // A null module means the program's own executable.
  const HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (found == nullptr) return nullptr;
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  const DWORD size = ::SizeofResource(nullptr, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr || size == 0) return nullptr;
  // GDI+ reads from a stream of its own copy of the bytes.
  const HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy == nullptr) return nullptr;
  std::memcpy(::GlobalLock(copy), bytes, size);
  ::GlobalUnlock(copy);
  IStream* stream = nullptr;
  // With TRUE the stream frees the copy when it is released; the copy is freed here only if the
  // stream cannot be made.
  if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, &stream))) {
    ::GlobalFree(copy);
    return nullptr;
  }
  BitmapPtr picture(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  // A stream that does not decode yields a null pointer or a bitmap with an error status, and both
  // give null.
  if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return picture;
}

BitmapPtr ScaleForScreen(const BitmapPtr& picture, int dpi) {
  if (!picture || dpi == 216) return picture;
  // Integer division truncates: 326 pixels wide at 96 dpi is 31296 / 216 = 144.
  const int width = static_cast<int>(picture->GetWidth()) * dpi / 216;
  const int height = static_cast<int>(picture->GetHeight()) * dpi / 216;
  if (width <= 0 || height <= 0) return nullptr;
  // Premultiplied 32-bit ARGB keeps the alpha through the bicubic redraw.
  auto scaled = std::make_shared<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
  Gdiplus::Graphics graphics(scaled.get());
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  graphics.DrawImage(picture.get(), 0, 0, width, height);
  return scaled;
}

SIZE PictureSize(const BitmapPtr& picture) {
  if (!picture) return SIZE{0, 0};
  return SIZE{static_cast<LONG>(picture->GetWidth()), static_cast<LONG>(picture->GetHeight())};
}

void DrawPicture(HDC dc, const BitmapPtr& picture, int x, int y) {
  if (!picture) return;
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(picture.get(), x, y, static_cast<int>(picture->GetWidth()),
                     static_cast<int>(picture->GetHeight()));
}

}  // namespace ui
