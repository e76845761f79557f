/*
 * Derives the panel's positions from the area size: the panel is centred across and hung from the
 * bottom edge, its bars are offset from its origin, and the logo is centred in the whole area
 * independently of it.
 */
#include "plugin_core/panel_layout.h"

namespace plugin_core {
namespace {

constexpr int kPanelWidth = 802;
constexpr int kPanelRise = 209;  // panel origin above the bottom edge
constexpr int kBarWidth = 722;
constexpr int kBarHeight = 7;
constexpr int kStatusHalfWidth = 100;

PanelRect RectAt(PanelPoint at, int width, int height) {
  return {at.x, at.y, at.x + width, at.y + height};
}

}  // namespace

PanelLayout ComputePanelLayout(int width, int height, int logoWidth, int logoHeight) {
  PanelLayout layout{};
  // An area of 1002 x 600 gives origin (100, 391), bar0 (105, 397) and a barRect0 ending at (827,
  // 404).
  layout.origin = {(width - kPanelWidth) / 2, height - kPanelRise};
  const PanelPoint origin = layout.origin;
  layout.bar0 = {origin.x + 5, origin.y + 6};
  layout.bar1 = {origin.x + 5, origin.y + 19};
  layout.status = {width / 2 - kStatusHalfWidth, origin.y - 34};
  layout.barRect0 = RectAt(layout.bar0, kBarWidth, kBarHeight);
  layout.barRect1 = RectAt(layout.bar1, kBarWidth, kBarHeight);
  layout.statusRect = {layout.status.x, layout.status.y, width / 2 + kStatusHalfWidth,
                       origin.y + 16};
  // A logo larger than the area is pinned to 0, so its top-left part stays visible.
  layout.logo = {width > logoWidth ? (width - logoWidth) / 2 : 0,
                 height > logoHeight ? (height - logoHeight) / 2 : 0};
  layout.logoRect = RectAt(layout.logo, logoWidth, logoHeight);
  return layout;
}

int BarFillWidth(int percent, int imageWidth) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  // The product is taken in long long so that a wide image cannot overflow int.
  return static_cast<int>(static_cast<long long>(percent) * imageWidth / 100);
}

}  // namespace plugin_core
