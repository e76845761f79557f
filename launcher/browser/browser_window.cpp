#include "launcher/browser/browser_window.h"

namespace launcher {
namespace {

constexpr char kBrowserWindowClass[] = "VexmarBrowser";
constexpr int kBrowserWidth = 635;
constexpr int kBrowserHeight = 430;
constexpr int kAppIcon = 107;

// The control fills the window and draws everything itself.
LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_CREATE:
      case WM_SIZE:
        return 0;
      case WM_DESTROY:
      case WM_ERASEBKGND:
        return 1;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  } catch (...) {
    // Nothing may escape into the system's dispatcher.
    return 0;
  }
}

}  // namespace

bool RegisterBrowserWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = BrowserWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kAppIcon));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kBrowserWindowClass;
  return RegisterClassExA(&windowClass) != 0;
}

HWND CreateBrowserWindow(HINSTANCE instance, HWND mainWindow) {
  return CreateWindowExA(0, kBrowserWindowClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0,
                         kBrowserWidth, kBrowserHeight, mainWindow, nullptr, instance, nullptr);
}

}  // namespace launcher
