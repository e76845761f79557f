/*
 * Loads the panel's images and paints them with two progress bars, a status line and a speed line.
 * Init loads the images, the setters store new values, and Draw composes everything off screen
 * before one copy to the target, so no half-drawn panel is seen. Draw also stores the layout,
 * which the bar setters use to mark the areas to repaint.
 */
#include "plugin_core/progress_panel.h"

#include <cstring>
#include <vector>

#include "common/fixed_text.h"
#include "common/png/png_bgra.h"

namespace plugin_core {
namespace {

// The order must match the Image values, since the same index selects file, bitmap and size.
const char* const kImageFiles[ProgressPanel::kImageCount] = {
    "progress_bg.png", "progress_1.png", "progress_2.png", "log.png"};

constexpr COLORREF kTextColour = RGB(255, 200, 0);

// A memory device context with one bitmap selected into it. The bitmap is selected
// back out before the context goes; the bitmap itself belongs to the caller.
class MemoryCanvas {
 public:
  MemoryCanvas(HDC reference, HGDIOBJ bitmap) : dc_(CreateCompatibleDC(reference)) {
    // previous_ stays null if either the context or the selection fails, so ok() covers both.
    if (dc_ && bitmap) previous_ = SelectObject(dc_.Get(), bitmap);
  }
  ~MemoryCanvas() {
    // A bitmap still selected into a context cannot be deleted, so it must come out before its
    // owner releases it.
    if (previous_) SelectObject(dc_.Get(), previous_);
  }
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  bool ok() const { return previous_ != nullptr; }
  HDC dc() const { return dc_.Get(); }

 private:
  common::ScopedMemoryDc dc_;
  HGDIOBJ previous_ = nullptr;
};

RECT ToRect(const PanelRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

ProgressPanel::~ProgressPanel() { ReleaseImages(); }

// Sizes are cleared with the bitmaps, so the next layout does not reserve room for an image that
// failed to load.
void ProgressPanel::ReleaseImages() {
  for (int i = 0; i < kImageCount; ++i) {
    images_[i].Reset();
    imageWidth_[i] = imageHeight_[i] = 0;
    imagePaths_[i][0] = '\0';
  }
}

void ProgressPanel::SetFolder(const char* folder) { common::CopyText(folder_, folder); }

void ProgressPanel::Init(HWND window, const char* perUserFolder) {
  window_ = window;
  ReleaseImages();
  const char* primary = folder_[0] ? folder_ : (perUserFolder ? perUserFolder : "");
  char fallback[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof fallback, fallback);

  for (int i = 0; i < kImageCount; ++i) {
    char* path = imagePaths_[i];
    common::FormatText(path, MAX_PATH, "%s\\%s", primary, kImageFiles[i]);
    // Decided per image, so one set may come from both folders.
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
      common::FormatText(path, MAX_PATH, "%s\\%s", fallback, kImageFiles[i]);

    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (common::LoadPngBgra(path, &pixels, &width, &height) <= 0) {
      // A missing or unreadable image is only left out; the empty path marks it and the others
      // still load.
      path[0] = '\0';
      continue;
    }
    // CreateBitmap copies the pixels, so the vector may go at the end of the pass.
    images_[i].Reset(CreateBitmap(width, height, 1, 32, pixels.data()));
    if (!images_[i]) {
      path[0] = '\0';
      continue;
    }
    imageWidth_[i] = width;
    imageHeight_[i] = height;
  }
}

void ProgressPanel::Invalidate(const PanelRect& rect, const PanelRect& fixedRect) {
  // A null window would invalidate every window of the desktop.
  if (!window_) return;
  RECT r = ToRect(rect);
  InvalidateRect(window_, &r, TRUE);
  RECT f = ToRect(fixedRect);
  InvalidateRect(window_, &f, TRUE);
}

void ProgressPanel::SetBar0(int value) {
  bar0_ = value;
  Invalidate(layout_.barRect0, kFixedRect0);
}

void ProgressPanel::SetBar1(int value) {
  bar1_ = value;
  Invalidate(layout_.barRect1, kFixedRect1);
}

// Stores the text without marking anything for repaint; the caller decides when it shows.
void ProgressPanel::SetSpeed(int value) { FormatSpeedText(value, speedText_, sizeof speedText_); }

void ProgressPanel::SetStatus(const char* text) { common::CopyText(statusText_, text); }

void ProgressPanel::Draw(HDC dc, int width, int height) {
  width_ = width;
  height_ = height;
  // A zero area cannot hold a bitmap; the previous layout is kept.
  if (width == 0 || height == 0) return;
  layout_ = ComputePanelLayout(width, height, imageWidth_[kLogo], imageHeight_[kLogo]);

  // Declared before the canvas, so that the canvas lets go of it first.
  common::ScopedGdiObject canvasBitmap(CreateCompatibleBitmap(dc, width, height));
  MemoryCanvas canvas(dc, canvasBitmap.Get());
  if (!canvas.ok()) return;

  auto copyImage = [&](Image image, PanelPoint at, int shownWidth) {
    // Images that did not load are skipped. A bar passes its filled width, so only the left part
    // of its image is copied: a width of 50 shows its first 50 columns.
    if (!images_[image] || shownWidth <= 0) return;
    MemoryCanvas source(dc, images_[image].Get());
    if (!source.ok()) return;
    BitBlt(canvas.dc(), at.x, at.y, shownWidth, imageHeight_[image], source.dc(), 0, 0, SRCCOPY);
  };
  // The order matters: SRCCOPY overwrites, so the bars must follow the background and the text
  // comes last.
  copyImage(kLogo, layout_.logo, imageWidth_[kLogo]);
  copyImage(kBackground, layout_.origin, imageWidth_[kBackground]);
  copyImage(kBar0, layout_.bar0, BarFillWidth(bar0_, imageWidth_[kBar0]));
  copyImage(kBar1, layout_.bar1, BarFillWidth(bar1_, imageWidth_[kBar1]));

  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), kTextColour);
  TextOutA(canvas.dc(), layout_.status.x, layout_.status.y, statusText_,
           static_cast<int>(strlen(statusText_)));
  TextOutA(canvas.dc(), kSpeedPos.x, kSpeedPos.y, speedText_, static_cast<int>(strlen(speedText_)));

  BitBlt(dc, 0, 0, width, height, canvas.dc(), 0, 0, SRCCOPY);
}

}  // namespace plugin_core
