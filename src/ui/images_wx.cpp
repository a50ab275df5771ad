/*
 * Decodes PNG bytes into wxImage objects held by shared pointers, scales them from 216 dpi to the
 * screen, draws them, and builds window icon bundles from icon resources. Every decode goes
 * through Decode, which registers the PNG handler first and hands back a fresh image, so no two
 * loads share pixels.
 */
#include "ui/images_wx.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include "ui/module_resource.h"
#include "ui/resource_table.h"

namespace ui {
namespace {

// The PNG decoder is registered once; images are used before the toolkit
// itself is started (and in tests without a display).
void EnsurePngHandler() {
  static const bool added = [] {
    // Adds the handler only when none is registered, so one the toolkit registered is not doubled.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return true;
  }();
  (void)added;
}

wxImage Decode(const unsigned char* data, std::size_t size) {
  EnsurePngHandler();
  wxMemoryInputStream stream(data, size);
  wxImage image;
  wxLogNull quiet;  // a broken picture is reported by the image, not by a dialog
  image.LoadFile(stream, wxBITMAP_TYPE_PNG);
  return image;
}

}  // namespace

ImagePtr DecodeImage(const unsigned char* data, std::size_t size) {
  // Never null: bytes that do not decode give a pointer to an image that is not Ok.
  return std::make_shared<const wxImage>(Decode(data, size));
}

ImagePtr LoadImage(int id) {
  const std::shared_ptr<IModuleResource> resource = FindModuleResource(id);
  if (!resource) return nullptr;
  return DecodeImage(resource->data(), resource->size());
}

wxSize ImageSize(const ImagePtr& image) {
  if (!image || !image->IsOk()) return wxSize(0, 0);
  return image->GetSize();
}

ImagePtr ScaleForScreen(const ImagePtr& image, int dpi) {
  if (!image || !image->IsOk() || dpi == 216) return image;
  const int width = image->GetWidth() * dpi / 216;
  const int height = image->GetHeight() * dpi / 216;
  // A picture scaled below one pixel becomes an empty image, not a null pointer.
  if (width <= 0 || height <= 0) return std::make_shared<const wxImage>();
  return std::make_shared<const wxImage>(image->Scale(width, height, wxIMAGE_QUALITY_BICUBIC));
}

void DrawImage(wxDC& dc, const ImagePtr& image, const wxPoint& at) {
  if (!image || !image->IsOk()) return;
  dc.DrawBitmap(wxBitmap(*image), at, /*useMask=*/true);
}

wxIconBundle LoadIconBundle(int id) {
  wxIconBundle bundle;
  for (const ResourceEntry& entry : ResourceEntries()) {
    // Entries with iconSize 0 are skipped, and any that fail to decode are left out of the bundle.
    if (entry.id != id || entry.iconSize == 0) continue;
    const wxImage image = Decode(entry.data, entry.size);
    if (!image.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  return bundle;
}

}  // namespace ui
