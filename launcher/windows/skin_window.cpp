/*
 * Shows the skin, a layered window whose outline comes from the alpha of its images, and turns
 * mouse input on it into dragging, minimising or the exit question. LoadSkinImages has to succeed
 * before CreateSkinWindow, which takes its size from the background, and GDI+ must be running
 * before either. Redraws go through DrawSkin, which composes the complete picture and gives it to
 * UpdateLayeredWindow; the callers differ only in the button images they pass. The main window is
 * separate, so OnMove carries it along whenever the skin moves.
 */
#include "launcher/windows/skin_window.h"

#include <objidl.h>
#include <gdiplus.h>

#include "common/win_handle.h"
#include "launcher/shell/session.h"
#include "launcher/windows/main_window.h"
#include "common/firewall.h"
#include "launcher/shell/window_class.h"

namespace launcher {
namespace {

constexpr char kSkinWindowClass[] = "Irregular";
constexpr UINT kDragMoveCommand = 0xF012;  // SC_MOVE | HTCAPTION: move as by the caption
// Both positions count from the skin's top left corner and serve drawing and hit testing alike, so
// a button moves as a whole when its constant changes.
constexpr POINT kMinimisePosition = {909, 65};
constexpr POINT kClosePosition = {940, 65};

// Process-wide images, loaded once. They are never freed: the skin may redraw until
// the process ends, after GDI+ itself has been shut down, so they cannot belong to the
// session, which goes after GDI+.
struct SkinImages {
  // LoadSkinImages sets all five pointers together or none, so a non-null background stands for a
  // complete set.
  Gdiplus::Image* background = nullptr;
  Gdiplus::Image* minimiseNormal = nullptr;
  Gdiplus::Image* minimiseHover = nullptr;
  Gdiplus::Image* closeNormal = nullptr;
  Gdiplus::Image* closeHover = nullptr;
};
SkinImages g_images;

enum class SkinButton { None, Minimise, Close };

Gdiplus::Image* LoadImageFile(const wchar_t* name) {
  auto* image = new Gdiplus::Image(name);
  // GDI+ reports a missing or unreadable file through the status, not through a null pointer, so
  // the object must be asked. The caller owns the image returned.
  if (image && image->GetLastStatus() == Gdiplus::Ok && image->GetWidth() > 0) return image;
  delete image;
  return nullptr;
}

bool Inside(POINT point, POINT origin, Gdiplus::Image* image) {
  int width = static_cast<int>(image->GetWidth());
  int height = static_cast<int>(image->GetHeight());
  // The right and bottom edges are outside: an image 20 pixels wide at 909 is hit from 909 to 928,
  // and 929 misses.
  return point.x >= origin.x && point.x < origin.x + width && point.y >= origin.y &&
         point.y < origin.y + height;
}

// The minimise button is tested first.
SkinButton ButtonAt(POINT point) {
  // Inside dereferences the image, so both must exist. The normal images define the hit areas even
  // while a hover image is showing.
  if (!g_images.minimiseNormal || !g_images.closeNormal) return SkinButton::None;
  if (Inside(point, kMinimisePosition, g_images.minimiseNormal)) return SkinButton::Minimise;
  if (Inside(point, kClosePosition, g_images.closeNormal)) return SkinButton::Close;
  return SkinButton::None;
}

SIZE SkinSize(HWND skinWindow) {
  RECT rect = {};
  GetWindowRect(skinWindow, &rect);
  // A window without width falls back to the background's size. DrawSkin has already checked that
  // the background is there.
  if (rect.right - rect.left == 0) {
    return {static_cast<LONG>(g_images.background->GetWidth()),
            static_cast<LONG>(g_images.background->GetHeight())};
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void DrawButton(Gdiplus::Graphics& graphics, Gdiplus::Image* image, POINT at) {
  // The size is given in pixels because GDI+ otherwise scales an image by its stored resolution,
  // and the button drawn would no longer match the area ButtonAt tests.
  graphics.DrawImage(image, static_cast<INT>(at.x), static_cast<INT>(at.y),
                     static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
}

// Composes background and buttons into a 32-bit DIB and pushes it with per-pixel alpha.
void DrawSkin(HWND skinWindow, Gdiplus::Image* minimise, Gdiplus::Image* close) {
  if (!g_images.background || !skinWindow || !minimise || !close) return;
  SIZE size = SkinSize(skinWindow);
  HDC windowDc = GetDC(skinWindow);
  if (!windowDc) return;
  {
    // The inner block ends the memory DC and the bitmap before the window DC they were made from
    // is released.
    common::ScopedMemoryDc memoryDc(CreateCompatibleDC(windowDc));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = size.cy;  // bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    common::ScopedGdiObject bitmap(
        CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (memoryDc && bitmap) {
      HGDIOBJ previous = SelectObject(memoryDc.Get(), bitmap.Get());
      {
        // The Graphics object has its own block so that its drawing is finished before
        // UpdateLayeredWindow reads the bitmap and before the bitmap is deselected.
        Gdiplus::Graphics graphics(memoryDc.Get());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
        graphics.DrawImage(g_images.background, 0, 0, static_cast<INT>(size.cx),
                           static_cast<INT>(size.cy));
        DrawButton(graphics, close, kClosePosition);
        DrawButton(graphics, minimise, kMinimisePosition);
      }
      RECT rect = {};
      GetWindowRect(skinWindow, &rect);
      // The window's present position is passed as the destination, so a redraw does not move it.
      POINT destination = {rect.left, rect.top};
      POINT source = {0, 0};
      // A constant alpha of 255 leaves the pixels' own alpha in charge. Where that is 0 the
      // desktop shows through and clicks pass to whatever lies below.
      BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      UpdateLayeredWindow(skinWindow, windowDc, &destination, &size, memoryDc.Get(), &source,
                          0, &blend, ULW_ALPHA);
      SelectObject(memoryDc.Get(), previous);
    }
  }
  ReleaseDC(skinWindow, windowDc);
}

// No hover state is remembered: each mouse move redraws the whole skin, and a move off a button
// restores the normal look.
void DrawSkinHover(HWND skinWindow, POINT point) {
  switch (ButtonAt(point)) {
    case SkinButton::Minimise:
      DrawSkin(skinWindow, g_images.minimiseHover, g_images.closeNormal);
      break;
    case SkinButton::Close:
      DrawSkin(skinWindow, g_images.minimiseNormal, g_images.closeHover);
      break;
    case SkinButton::None:
      DrawSkinNormal(skinWindow);
      break;
  }
}

void OnCreate(HWND window) {
  LONG style = GetWindowLongA(window, GWL_STYLE);
  // WS_CAPTION includes WS_BORDER, so this also clears the border style that WS_POPUPWINDOW brings
  // in.
  style &= ~(WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  SetWindowLongA(window, GWL_STYLE, style);
  // The paint is posted because session.skinWindow is still unset here: it is assigned only after
  // CreateSkinWindow returns.
  PostMessageA(window, WM_PAINT, 0, 0);
}

// The main window keeps its place on the skin; the progress window is redrawn.
void OnMove(const Session& session, HWND window) {
  RECT skin = {};
  GetWindowRect(window, &skin);
  HWND mainWindow = session.mainWindow;
  // The skin can move before the main window has been made, so the handle may be null.
  if (mainWindow) {
    SetWindowPos(mainWindow, nullptr, skin.left + kMainOffsetX, skin.top + kMainOffsetY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    UpdateWindow(mainWindow);
  }
  if (session.progressWindow) UpdateWindow(session.progressWindow);
}

void OnLeftButtonDown(const Session& session, HWND window, POINT point) {
  switch (ButtonAt(point)) {
    case SkinButton::Close:
      // The normal look is restored first, or the close button would stay highlighted while the
      // question is open.
      DrawSkinNormal(session.skinWindow);
      ConfirmExit(session.skinWindow);
      break;
    case SkinButton::Minimise:
      DrawSkinNormal(session.skinWindow);
      if (HWND mainWindow = session.mainWindow) ShowWindow(mainWindow, SW_MINIMIZE);
      ShowWindow(window, SW_MINIMIZE);
      break;
    case SkinButton::None:
      // The user drags the skin; the other windows are moved the same way.
      SendMessageA(window, WM_SYSCOMMAND, kDragMoveCommand, 0);
      // The skin's drag has ended by now, since the SendMessageA above returns only when the move
      // loop does. Meanwhile OnMove has kept the main window in place.
      if (HWND mainWindow = session.mainWindow) {
        SendMessageA(mainWindow, WM_SYSCOMMAND, kDragMoveCommand, 0);
      }
      if (HWND progressWindow = session.progressWindow) {
        SendMessageA(progressWindow, WM_SYSCOMMAND, kDragMoveCommand, 0);
      }
      break;
  }
}

POINT PointOf(LPARAM lParam) {
  // The casts to short keep the sign: 0xFFFF becomes -1, a point just outside the skin, and not
  // 65535.
  return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Returns true with `result` set when the message needs no default processing.
bool HandleMessage(Session& session, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   LRESULT& result) {
  result = 1;
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return false;
    case WM_DESTROY:
      PostQuitMessage(0);
      return false;
    case WM_MOVE:
    case WM_MOVING:
      OnMove(session, window);
      return false;
    case WM_PAINT:
      DrawSkinNormal(session.skinWindow);
      return false;
    case WM_SYSCOMMAND:
      // The drag command 0xF012 masks to 0xF010, which is not SC_CLOSE, so it reaches default
      // processing, and that performs the move.
      if ((wParam & 0xFFF0) != SC_CLOSE) return false;
      ConfirmExit(session.skinWindow);
      return true;
    case WM_MOUSEMOVE:
      DrawSkinHover(session.skinWindow, PointOf(lParam));
      return true;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(session, window, PointOf(lParam));
      return false;
    case kSkinShowMessage:
      ShowWindow(window, SW_SHOW);
      return false;
    case kSkinHideMessage:
      ShowWindow(window, SW_HIDE);
      return false;
    default:
      return false;
  }
}

constexpr WNDPROC SkinWindowProc = common::FirewalledWindowProc<HandleWithSession<HandleMessage>>;

}  // namespace

bool RegisterSkinWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = SkinWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // Windows takes a system colour as its index plus one in place of a brush, so that index 0 is
  // not mistaken for no brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kSkinWindowClass;
  return RegisterClassExA(&windowClass) != 0;
}

bool LoadSkinImages() {
  if (g_images.background) return true;
  SkinImages images;
  images.background = LoadImageFile(L"bgc.png");
  images.minimiseNormal = LoadImageFile(L"min_n.png");
  images.minimiseHover = LoadImageFile(L"min_h.png");
  images.closeNormal = LoadImageFile(L"close_n.png");
  images.closeHover = LoadImageFile(L"close_h.png");
  bool complete = images.background && images.minimiseNormal && images.minimiseHover &&
                  images.closeNormal && images.closeHover;
  if (!complete) {
    for (Gdiplus::Image* image : {images.background, images.minimiseNormal, images.minimiseHover,
                                  images.closeNormal, images.closeHover}) {
      // Deleting a null pointer does nothing, so a partly loaded set needs no separate checks.
      delete image;
    }
    return false;
  }
  // SkinImages has no destructor, so the local copy frees nothing when it goes and g_images keeps
  // the pointers.
  g_images = images;
  return true;
}

HWND CreateSkinWindow(Session& session, HINSTANCE instance) {
  if (!g_images.background) return nullptr;
  int width = static_cast<int>(g_images.background->GetWidth());
  int height = static_cast<int>(g_images.background->GetHeight());
  // With a screen 1920 wide and a background 1000 wide, x is 960 - 500 = 460.
  int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
  // UpdateLayeredWindow works only on a window with WS_EX_LAYERED, and nothing is visible until
  // DrawSkin has called it once.
  return CreateWindowExA(WS_EX_LAYERED, kSkinWindowClass, "", WS_POPUPWINDOW, x, y, width, height,
                         nullptr, nullptr, instance, &session);
}

void DrawSkinNormal(HWND skinWindow) {
  DrawSkin(skinWindow, g_images.minimiseNormal, g_images.closeNormal);
}

}  // namespace launcher
