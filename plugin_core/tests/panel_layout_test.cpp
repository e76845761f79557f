/*
 * Checks panel placement and bar widths as plain arithmetic, with no window or image loaded. The
 * expected numbers centre the panel by its width of 802 and keep its top 209 above the bottom
 * edge, while the logo is placed independently of it. A changed offset in the layout shows up here
 * as a shifted coordinate.
 */
#include "plugin_core/panel_layout.h"

#include <gtest/gtest.h>

namespace plugin_core {
namespace {

// Origin x is (1000 - 802) / 2 = 99 and y is 600 - 209 = 391. The bars start 5 to the right of it
// and 6 and 19 below it; each rectangle spans 722 x 7.
TEST(PanelLayout, FullSizeAreaWithFullSizeLogo) {
  PanelLayout layout = ComputePanelLayout(1000, 600, 1000, 600);
  EXPECT_EQ(99, layout.origin.x);
  EXPECT_EQ(391, layout.origin.y);
  EXPECT_EQ(104, layout.bar0.x);
  EXPECT_EQ(397, layout.bar0.y);
  EXPECT_EQ(104, layout.bar1.x);
  EXPECT_EQ(410, layout.bar1.y);
  EXPECT_EQ(400, layout.status.x);
  EXPECT_EQ(357, layout.status.y);
  EXPECT_EQ(0, layout.logo.x);
  EXPECT_EQ(0, layout.logo.y);
  EXPECT_EQ((PanelRect{104, 397, 826, 404}), layout.barRect0);
  EXPECT_EQ((PanelRect{104, 410, 826, 417}), layout.barRect1);
  EXPECT_EQ((PanelRect{400, 357, 600, 407}), layout.statusRect);
  EXPECT_EQ((PanelRect{0, 0, 1000, 600}), layout.logoRect);
}

TEST(PanelLayout, NarrowAreaPutsPanelLeftOfTheArea) {
  // (700 - 802) / 2 truncates toward zero: -51, not -51.0 rounded down to -52.
  PanelLayout layout = ComputePanelLayout(700, 500, 200, 100);
  EXPECT_EQ(-51, layout.origin.x);
  EXPECT_EQ(291, layout.origin.y);
  EXPECT_EQ(-46, layout.bar0.x);
  EXPECT_EQ(250, layout.status.x);
  EXPECT_EQ((PanelRect{250, 200, 450, 300}), layout.logoRect);
}

// Each axis is decided alone: a 640 x 100 logo gets x 0, but y (480 - 100) / 2 = 190.
TEST(PanelLayout, LogoLargerThanAreaStartsAtTheCorner) {
  struct Case {
    int width, height, logoWidth, logoHeight, x, y;
  } cases[] = {
      {640, 480, 1000, 600, 0, 0},  // larger both ways
      {640, 480, 640, 100, 0, 190}, // exactly as wide: not centred
      {640, 480, 100, 480, 270, 0}, // exactly as high
      {640, 480, 0, 0, 320, 240},   // no logo loaded
  };
  for (const Case& c : cases) {
    PanelLayout layout = ComputePanelLayout(c.width, c.height, c.logoWidth, c.logoHeight);
    EXPECT_EQ(c.x, layout.logo.x) << c.logoWidth << "x" << c.logoHeight;
    EXPECT_EQ(c.y, layout.logo.y) << c.logoWidth << "x" << c.logoHeight;
  }
}

// A small share can show nothing: 1% of 50 is 0.5, which becomes 0.
TEST(PanelLayout, BarFillWidth) {
  struct Case {
    int percent, imageWidth, shown;
  } cases[] = {
      {50, 722, 361}, {0, 722, 0}, {100, 722, 722}, {33, 722, 238},  // 238.26 drops the fraction
      {1, 50, 0},     {-5, 722, 0}, {250, 722, 722},                  // out of range is clamped
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.shown, BarFillWidth(c.percent, c.imageWidth)) << c.percent << "% of " << c.imageWidth;
}

}  // namespace
}  // namespace plugin_core
