/*
 * Checks the picture functions against the resources built into the program: each picture's
 * decoded size and alpha, empty results for missing or broken data, that two loads do not share
 * pixels, the 216-dpi scaling, and the sizes held by icon group 128.
 */
#include "ui/images_wx.h"

#include <gtest/gtest.h>

#include "ui/resource_table.h"

namespace ui {
namespace {

TEST(Images, EveryPictureDecodesAtItsSize) {
  const struct {
    int id, width, height;
  } cases[] = {{1100, 48, 48}, {1101, 326, 135}, {1102, 326, 135}, {1200, 563, 450}, {1201, 563, 450}, {1202, 563, 450}};
  for (const auto& c : cases) {
    const ImagePtr image = LoadImage(c.id);
    ASSERT_TRUE(image && image->IsOk()) << c.id;
    EXPECT_EQ(ImageSize(image), wxSize(c.width, c.height)) << c.id;
    EXPECT_TRUE(image->HasAlpha()) << c.id << ": 8-bit RGBA";
  }
}

TEST(Images, MissingOrBrokenPicturesAreEmpty) {
  EXPECT_EQ(LoadImage(0), nullptr);
  EXPECT_EQ(LoadImage(4242), nullptr);
  // Id 128 names the icon group, for which LoadImage must give null.
  EXPECT_EQ(LoadImage(128), nullptr) << "the icon group is not a picture";
  EXPECT_EQ(ImageSize(nullptr), wxSize(0, 0));
  // The bytes start like a PNG signature but stop short, so decoding fails.
  const unsigned char garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const ImagePtr broken = DecodeImage(garbage, sizeof garbage);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->IsOk());
  EXPECT_EQ(ImageSize(broken), wxSize(0, 0));
  // A broken image passes through ScaleForScreen unchanged and still measures 0 x 0.
  EXPECT_EQ(ImageSize(ScaleForScreen(broken, 144)), wxSize(0, 0));
}

TEST(Images, TwoLoadsAreIndependent) {
  const ImagePtr a = LoadImage(1200), b = LoadImage(1200);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a->GetData(), b->GetData()) << "not one shared pixel buffer";
}

TEST(Images, PicturesDrawnFor216DpiAreScaledForTheScreen) {
  const struct {
    int id, dpi, width, height;
  } cases[] = {{1101, 96, 144, 60}, {1200, 96, 250, 200}, {1200, 144, 375, 300}, {1101, 144, 217, 90},
               {1200, 216, 563, 450}, {1202, 192, 500, 400}};
  for (const auto& c : cases) {
    EXPECT_EQ(ImageSize(ScaleForScreen(LoadImage(c.id), c.dpi)), wxSize(c.width, c.height)) << c.id << " " << c.dpi;
  }
}

TEST(Images, TheIconGroupHoldsTenSizes) {
  std::vector<int> sizes;
  for (const ResourceEntry& e : ResourceEntries()) {
    if (e.id == 128 && e.iconSize != 0) sizes.push_back(e.iconSize);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 28, 32, 40, 48, 64, 128, 256}));
  // Every icon entry, of any id, must decode to a square of its stated size.
  for (const ResourceEntry& e : ResourceEntries()) {
    if (e.iconSize == 0) continue;
    const ImagePtr image = DecodeImage(e.data, e.size);
    EXPECT_EQ(ImageSize(image), wxSize(e.iconSize, e.iconSize)) << e.iconSize;
  }
}

}  // namespace
}  // namespace ui
