// The pictures compiled into the program (the stand-in for its RT_RCDATA and
// icon resources), generated at build time from resources/*.png.
#pragma once

#include <cstddef>
#include <span>

namespace ui {

struct ResourceEntry {
  int id;             // resource id (an icon's group id)
  int iconSize;       // 0 for a picture; the pixel size of one icon image
  const unsigned char* data;
  std::size_t size;
};

// Every entry, pictures and icon images, in a fixed order.
std::span<const ResourceEntry> ResourceEntries();

}  // namespace ui
