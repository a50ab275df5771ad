#include "ui/layout.h"

#include <gtest/gtest.h>

#include "ui/placement.h"
#include "ui/progress_layout.h"

namespace ui {
namespace {

using Layout::Rect;
using Layout::Size;

TEST(Layout, ScaleRoundsHalfAwayFromZero) {
  const struct {
    int value, dpi, scaled;
  } cases[] = {{25, 144, 38}, {215, 144, 323}, {31, 144, 47}, {465, 96, 465}, {-25, 144, -38}, {7, 120, 9}, {0, 144, 0}};
  for (const auto& c : cases) EXPECT_EQ(Layout::Scale(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
}

// A resolution from a broken reading or setting is held to what a screen
// can have; the partner page's width follows it.
TEST(Layout, TheResolutionStaysWithinWhatAScreenCanHave) {
  const struct {
    Layout::Resolution set, kept;
    int partnerWidth;
  } cases[] = {{{96, 96}, {96, 96}, 495},       {{144, 144}, {144, 144}, 743}, {{9600, 9600}, {480, 480}, 2475},
               {{0, -5}, {48, 48}, 248},        {{120, 9600}, {120, 480}, 619}};
  for (const auto& c : cases) {
    Layout::SetScreenResolution(c.set);
    const Layout::Resolution kept = Layout::ScreenResolution();
    EXPECT_EQ(kept.x, c.kept.x) << c.set.x;
    EXPECT_EQ(kept.y, c.kept.y) << c.set.y;
    EXPECT_EQ(PartnerPageWidth(kept), c.partnerWidth) << c.set.x;
  }
  Layout::SetScreenResolution({96, 96});
}

// The progress page at 96 and 144 dpi, with the texts measured through the
// seam (so installed fonts do not matter).
TEST(Layout, TheProgressPageAtTwoResolutions) {
  struct Case {
    int dpi;
    Size logo, picture, title, text;
    int titleWidth, textWidth;  // the widths the texts are wrapped at
    ProgressLayout expected;
  };
  const Case cases[] = {
      {96, {144, 60}, {250, 200}, {150, 30}, {170, 80}, 178, 182,
       {{0, 0, 144, 60}, {32, 85, 182, 127}, {32, 145, 202, 225}, {250, 26, 432, 36}, {213, 22, 244, 37},
        {215, 52, 465, 252}, {465, 252}}},
      {144, {217, 90}, {375, 300}, {225, 45}, {255, 120}, 267, 273,
       {{0, 0, 217, 90}, {48, 128, 273, 191}, {48, 218, 303, 338}, {375, 39, 648, 54}, {320, 33, 367, 56},
        {323, 78, 698, 378}, {698, 378}}},
  };
  for (const Case& c : cases) {
    int titleWidth = 0, textWidth = 0;
    ProgressLayoutInput input{c.logo, c.picture,
                              [&](int width) {
                                titleWidth = width;
                                return c.title;
                              },
                              [&](int width) {
                                textWidth = width;
                                return c.text;
                              }};
    const ProgressLayout got = LayOutProgressPage({c.dpi, c.dpi}, input);
    const ProgressLayout& want = c.expected;
    EXPECT_EQ(got.logo, want.logo) << c.dpi;
    EXPECT_EQ(got.title, want.title) << c.dpi;
    EXPECT_EQ(got.text, want.text) << c.dpi;
    EXPECT_EQ(got.bar, want.bar) << c.dpi;
    EXPECT_EQ(got.label, want.label) << c.dpi;
    EXPECT_EQ(got.picture, want.picture) << c.dpi;
    EXPECT_EQ(got.page, want.page) << c.dpi;
    EXPECT_EQ(titleWidth, c.titleWidth) << c.dpi;
    EXPECT_EQ(textWidth, c.textWidth) << c.dpi;
    EXPECT_EQ(got.picture.right, got.page.width) << "the picture reaches the right edge";
    EXPECT_EQ(got.picture.bottom, got.page.height) << "and the bottom edge";
  }
}

// A text taller than its minimum pushes what follows down; the page grows
// past its minimum height only when something reaches further.
TEST(Layout, ATallTextPushesTheNextElementDown) {
  ProgressLayoutInput input{{144, 60}, {0, 0}, [](int) { return Size{100, 90}; }, [](int) { return Size{100, 200}; }};
  const ProgressLayout got = LayOutProgressPage({96, 96}, input);
  EXPECT_EQ(got.title, (Rect{32, 85, 132, 175}));
  EXPECT_EQ(got.text, (Rect{32, 193, 132, 393}));
  EXPECT_EQ(got.page, (Size{465, 393}));
  EXPECT_EQ(got.picture, (Rect{215, 52, 215, 52})) << "an empty picture measures 0 x 0";
}

// The percentage label keeps its size for text of the design's size and
// grows with larger text (the desktop's text scale) without reaching the bar.
TEST(Layout, TheLabelGrowsWithTheDesktopsText) {
  const struct {
    Size text;
    Rect label;
  } cases[] = {{{0, 0}, {213, 22, 244, 37}}, {{28, 13}, {213, 22, 244, 37}}, {{46, 22}, {198, 19, 244, 41}}};
  for (const auto& c : cases) {
    ProgressLayoutInput input{{144, 60}, {250, 200}, [](int) { return Size{150, 30}; },
                              [](int) { return Size{170, 80}; }, c.text};
    const ProgressLayout got = LayOutProgressPage({96, 96}, input);
    EXPECT_EQ(got.label, c.label) << c.text.width;
    EXPECT_LT(got.label.right, got.bar.left);
  }
}

TEST(PositionImage, FlagsPlaceTheImage) {
  const Size client{100, 60}, image{20, 10};
  const struct {
    int flags;
    Point at;
  } cases[] = {{0, {0, 0}},  {1, {40, 0}},  {2, {80, 0}},  {3, {80, 0}},   {4, {0, 25}},
               {5, {40, 25}}, {8, {0, 50}}, {12, {0, 50}}, {10, {80, 50}}};
  for (const auto& c : cases) EXPECT_EQ(PlaceImage(client, image, c.flags), c.at) << c.flags;
}

}  // namespace
}  // namespace ui
