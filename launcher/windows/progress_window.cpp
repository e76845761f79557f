/*
 * Paints two percentages as bars and text in a window of fixed size, using images when all three
 * are loaded and flat colours otherwise. The window gets its session at creation, and each
 * WM_PAINT reads session->progress and passes it to DrawProgress, which builds the frame off
 * screen and copies it over in one go. Painting never changes the percentages, so code that sets
 * them must also invalidate the window. The images may be loaded after the window exists, because
 * each paint checks for them again.
 */
#include "launcher/windows/progress_window.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/png/png_bgra.h"
#include "common/win_handle.h"
#include "launcher/shell/session.h"
#include "common/firewall.h"
#include "launcher/shell/window_class.h"

namespace launcher {
namespace {

constexpr char kProgressWindowClass[] = "VexmarProgressWnd";
constexpr POINT kBar1Position = {6, 123};
constexpr POINT kBar2Position = {6, 142};
// The plain bars end at 6 + 740 = 746, which leaves 7 pixels before the text.
constexpr int kTextX = 753;
constexpr int kTextAboveBar = 3;
constexpr COLORREF kTextColour = RGB(255, 200, 0);

// Plain look when the images are missing.
constexpr SIZE kPlainBarSize = {740, 10};
constexpr COLORREF kPlainBackground = RGB(22, 32, 50);
constexpr COLORREF kPlainTrack = RGB(10, 16, 28);
constexpr COLORREF kPlainBar = RGB(72, 160, 255);

// A top-down 32-bit DIB of the decoded pixels; empty on failure.
ProgressBitmap LoadBitmapFile(const char* path) {
  ProgressBitmap result;
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
  if (common::LoadPngBgra(path, &pixels, &width, &height) <= 0) return result;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  result.bitmap.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!result.bitmap) return result;
  // Rows of 32-bit pixels need no padding, so a tightly packed buffer fits the DIB exactly: 10 by
  // 2 pixels take 80 bytes in both. The decoder's buffer must not be larger than that.
  memcpy(bits, pixels.data(), pixels.size());
  result.size = {width, height};
  return result;
}

bool HaveImages(const ProgressState& progress) {
  return progress.background.bitmap && progress.bar1.bitmap && progress.bar2.bitmap;
}

// Width of the filled part; 64-bit so that a stray huge value cannot overflow.
int FilledWidth(int percent, LONG fullWidth) {
  // With a full width of 740, 50 percent gives 370, 150 percent gives 1110 and is cut to 740, and
  // -5 percent gives -37 and becomes 0.
  long long width = static_cast<long long>(percent) * fullWidth / 100;
  if (width < 0) return 0;
  return width > fullWidth ? static_cast<int>(fullWidth) : static_cast<int>(width);
}

void FillRectangle(HDC dc, int x, int y, int width, int height, COLORREF colour) {
  // FillRect leaves out the right and bottom edges, so exactly `width` columns are filled, and a
  // width of 0 draws nothing.
  RECT rect = {x, y, x + width, y + height};
  common::ScopedGdiObject brush(CreateSolidBrush(colour));
  FillRect(dc, &rect, common::GdiCast<HBRUSH>(brush));
}

void CopyBitmap(HDC target, HDC source, const ProgressBitmap& image, int x, int y, int width,
                int height) {
  HGDIOBJ previous = SelectObject(source, image.bitmap.Get());
  BitBlt(target, x, y, width, height, source, 0, 0, SRCCOPY);
  // A bitmap can be selected into only one DC at a time and cannot be deleted while selected, so
  // the source DC is handed back as it came.
  SelectObject(source, previous);
}

void DrawBar(HDC target, HDC source, const ProgressState& progress, const ProgressBitmap& image,
             POINT at, int percent) {
  if (HaveImages(progress)) {
    // The bar image is cut off at the filled width, not squeezed, so its picture is uncovered from
    // the left.
    CopyBitmap(target, source, image, at.x, at.y, FilledWidth(percent, image.size.cx),
               image.size.cy);
  } else {
    FillRectangle(target, at.x, at.y, kPlainBarSize.cx, kPlainBarSize.cy, kPlainTrack);
    FillRectangle(target, at.x, at.y, FilledWidth(percent, kPlainBarSize.cx), kPlainBarSize.cy,
                  kPlainBar);
  }
}

void DrawPercent(HDC dc, int percent, POINT bar) {
  char text[32];
  // The longest int takes 11 characters, 13 with the space and percent sign, so the text fits and
  // `length` is its true length. Unlike the bar, the number is not limited: 150 shows as "150 %"
  // beside a full bar.
  int length = snprintf(text, sizeof text, "%d %%", percent);
  TextOutA(dc, kTextX, bar.y - kTextAboveBar, text, length);
}

void DrawProgress(const ProgressState& progress, HDC windowDc) {
  common::ScopedMemoryDc backDc(CreateCompatibleDC(windowDc));
  common::ScopedMemoryDc imageDc(CreateCompatibleDC(windowDc));
  // The buffer is made to match the window's DC because a fresh memory DC holds a monochrome
  // bitmap, and a buffer matched to that would have no colour.
  common::ScopedGdiObject backBuffer(
      CreateCompatibleBitmap(windowDc, kProgressWidth, kProgressHeight));
  if (!backDc || !imageDc || !backBuffer) return;
  HGDIOBJ previous = SelectObject(backDc.Get(), backBuffer.Get());
  HDC back = backDc.Get();
  if (HaveImages(progress)) {
    CopyBitmap(back, imageDc.Get(), progress.background, 0, 0, kProgressWidth, kProgressHeight);
  } else {
    FillRectangle(back, 0, 0, kProgressWidth, kProgressHeight, kPlainBackground);
  }
  DrawBar(back, imageDc.Get(), progress, progress.bar1, kBar1Position, progress.percent1);
  DrawBar(back, imageDc.Get(), progress, progress.bar2, kBar2Position, progress.percent2);
  // The default opaque mode would put a filled box behind the digits and cover the background.
  SetBkMode(back, TRANSPARENT);
  SetTextColor(back, kTextColour);
  DrawPercent(back, progress.percent1, kBar1Position);
  DrawPercent(back, progress.percent2, kBar2Position);
  BitBlt(windowDc, 0, 0, kProgressWidth, kProgressHeight, back, 0, 0, SRCCOPY);
  // Locals are destroyed in reverse order, so the buffer goes before its DC and must be deselected
  // first.
  SelectObject(back, previous);
}

LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return common::WindowProcFirewall([&]() -> LRESULT {
    // The session is stored before it is looked up, so WM_NCCREATE itself already finds it.
    KeepWindowSession(window, message, lParam);
    Session* session = WindowSession(window);
    // DrawProgress covers the whole window, so erasing to the class's black brush first would only
    // cause flicker.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT && session) {
      PAINTSTRUCT paint;
      if (HDC dc = BeginPaint(window, &paint)) {
        DrawProgress(session->progress, dc);
        EndPaint(window, &paint);
      }
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

}  // namespace

bool RegisterProgressWindowClass(HINSTANCE instance) {
  return RegisterLauncherWindowClass(instance, kProgressWindowClass, ProgressWindowProc);
}

HWND CreateProgressWindow(Session& session, HINSTANCE instance, HWND owner) {
  // On a screen 1920 pixels wide this gives (1920 - 800) / 2 = 560.
  int x = (GetSystemMetrics(SM_CXSCREEN) - kProgressWidth) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - kProgressHeight) / 2;
  return CreateWindowExA(0, kProgressWindowClass, nullptr, WS_POPUP | WS_SYSMENU, x, y,
                         kProgressWidth, kProgressHeight, owner, nullptr, instance, &session);
}

void LoadProgressImages(ProgressState& progress) {
  if (HaveImages(progress)) return;
  // The images are loaded into locals first, so a missing file leaves `progress` untouched and the
  // plain look in use.
  ProgressBitmap bar1 = LoadBitmapFile("progress_1.png");
  ProgressBitmap bar2 = LoadBitmapFile("progress_2.png");
  ProgressBitmap background = LoadBitmapFile("progress_vd_bg.png");
  if (!bar1.bitmap || !bar2.bitmap || !background.bitmap) return;  // all or none
  progress.bar1 = std::move(bar1);
  progress.bar2 = std::move(bar2);
  progress.background = std::move(background);
  // Taken from the moved-in background, so this must follow the moves. InvalidateProgress uses it
  // as the area to repaint.
  progress.backgroundRect = {0, 0, progress.background.size.cx, progress.background.size.cy};
}

}  // namespace launcher
