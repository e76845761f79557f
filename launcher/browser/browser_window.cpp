/*
 * Supplies the plain child window that the login page's control covers; its class has to be
 * registered before the window is created.
 */
#include "launcher/browser/browser_window.h"
#include "common/firewall.h"
#include "launcher/shell/window_class.h"

namespace launcher {
namespace {

constexpr char kBrowserWindowClass[] = "VexmarBrowser";
constexpr int kBrowserWidth = 635;
constexpr int kBrowserHeight = 430;

// The control fills the window and draws everything itself.
LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return common::WindowProcFirewall([&]() -> LRESULT {
    switch (message) {
      case WM_CREATE:
      case WM_SIZE:
        // 0 lets creation go on; -1 would cancel it.
        return 0;
      case WM_DESTROY:
      case WM_ERASEBKGND:
        // For WM_ERASEBKGND this says the background is done, so Windows does not paint under the
        // control and make it flicker.
        return 1;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  });
}

}  // namespace

bool RegisterBrowserWindowClass(HINSTANCE instance) {
  return RegisterLauncherWindowClass(instance, kBrowserWindowClass, BrowserWindowProc);
}

HWND CreateBrowserWindow(HINSTANCE instance, HWND mainWindow) {
  return CreateWindowExA(0, kBrowserWindowClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0,
                         kBrowserWidth, kBrowserHeight, mainWindow, nullptr, instance, nullptr);
}

}  // namespace launcher
