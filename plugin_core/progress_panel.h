// The progress panel drawn in the plugin window while the updater runs: a logo,
// a panel background with two bars, a status line and a speed text, composed
// off-screen and copied to the window in one block copy.
//
// Contract: one per process, owned by PluginState; used only on the plugin window's
// thread. Owns its bitmaps and pixel buffers (released at destruction). Does not
// own the window it invalidates. Never blocks.
#pragma once
#ifndef _WIN32
#error "progress_panel.h is Windows-only"
#endif

#include <windows.h>

#include "common/win_handle.h"
#include "plugin_core/panel_layout.h"
#include "plugin_core/panel_texts.h"

namespace plugin_core {

class ProgressPanel {
 public:
  enum Image { kBackground = 0, kBar0, kBar1, kLogo, kImageCount };

  ProgressPanel() = default;
  ~ProgressPanel();
  ProgressPanel(const ProgressPanel&) = delete;
  ProgressPanel& operator=(const ProgressPanel&) = delete;

  // Preferred image folder (at most 511 characters).
  void SetFolder(const char* folder);
  // Remembers the window and loads the four images: from the folder set, else from
  // `perUserFolder`; a file missing there is taken from the current directory.
  void Init(HWND window, const char* perUserFolder);

  // Store a bar value and invalidate (with erase) its rectangle and fixed rectangle.
  void SetBar0(int value);
  void SetBar1(int value);
  void SetSpeed(int value);          // "%d kb/s"; no invalidation
  void SetStatus(const char* text);  // at most 64 characters; null clears; no invalidation

  // Lays out for width x height and draws; draws nothing when either is 0.
  void Draw(HDC dc, int width, int height);

  void SetVisible(bool visible) { panelVisible_ = visible; }
  bool visible() const { return panelVisible_; }
  int bar0() const { return bar0_; }
  int bar1() const { return bar1_; }
  const char* statusText() const { return statusText_; }
  const char* speedText() const { return speedText_; }
  const char* folder() const { return folder_; }
  bool hasImage(Image image) const { return images_[image].Valid(); }
  const PanelLayout& layout() const { return layout_; }
  // The path an image was loaded from at the last Init (empty when none was found).
  const char* imagePath(Image image) const { return imagePaths_[image]; }

 private:
  void ReleaseImages();
  void Invalidate(const PanelRect& rect, const PanelRect& fixedRect);

  int width_ = 0, height_ = 0;
  common::ScopedGdiObject images_[kImageCount];  // bitmaps
  int imageWidth_[kImageCount] = {};
  int imageHeight_[kImageCount] = {};
  char imagePaths_[kImageCount][MAX_PATH] = {};
  int bar0_ = 0, bar1_ = 0;
  char statusText_[kPanelTextSize] = {};
  char speedText_[kPanelTextSize] = {};
  PanelLayout layout_ = {};
  HWND window_ = nullptr;
  char folder_[512] = {};
  bool panelVisible_ = false;
};

}  // namespace plugin_core
