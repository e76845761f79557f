// Layout of the progress panel as plain arithmetic: where the logo, the panel
// background, the two bars and the texts go in an area of a given size.
// Portable; no system calls; any thread.
#pragma once

namespace plugin_core {

struct PanelRect {
  int left, top, right, bottom;
};

inline bool operator==(const PanelRect& a, const PanelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct PanelPoint {
  int x, y;
};

struct PanelLayout {
  PanelPoint origin;     // top-left of the panel background; x is negative below 802 wide
  PanelPoint bar0, bar1; // top-left of the two bar images
  PanelPoint status;     // top-left of the status text
  PanelPoint logo;       // top-left of the logo
  PanelRect barRect0, barRect1, statusRect, logoRect;
};

// Fixed rectangles near the top right, repainted together with bar 0 and bar 1.
constexpr PanelRect kFixedRect0{755, 3, 790, 16};
constexpr PanelRect kFixedRect1{755, 19, 790, 32};
constexpr PanelPoint kSpeedPos{50, 50};

// Lays the panel out for an area of width x height with a logo of the given size.
PanelLayout ComputePanelLayout(int width, int height, int logoWidth, int logoHeight);

// Pixels of a bar image shown for `percent`: percent * imageWidth / 100, dropping
// the fraction; values outside 0..100 are clamped so a bar never overruns its image.
int BarFillWidth(int percent, int imageWidth);

}  // namespace plugin_core
