#include "launcher/windows/launcher_windows.h"

#include "download/manager/download_manager.h"
#include "launcher/browser/browser_window.h"
#include "launcher/browser/shell_login_page.h"
#include "launcher/shell/shell_state.h"
#include "launcher/windows/main_window.h"

namespace launcher {
namespace {

// The main window sits at this offset of the skin's top-left corner.
constexpr int kMainOffsetX = 331;
constexpr int kMainOffsetY = 139;

}  // namespace

bool RegisterLauncherClasses(HINSTANCE instance) {
  if (!RegisterMainWindowClass(instance)) return false;
  // Standalone: the login page's window.
  return IsHosted() || launcher::RegisterBrowserWindowClass(instance);
}

bool CreateLauncherWindows(HINSTANCE instance, int showCommand) {
  RECT skin = {};
  if (g_skinWindow) GetWindowRect(g_skinWindow, &skin);
  HWND mainWindow = CreateMainWindow(instance, g_skinWindow, skin.left + kMainOffsetX,
                                     skin.top + kMainOffsetY);
  if (!mainWindow) return false;
  vmr::SetMainWindow(mainWindow);
  // Standalone: the login page starts loading in its window.
  if (!IsHosted()) {
    g_browserWindow = CreateBrowserWindow(instance, mainWindow);
    if (!g_browserWindow) return false;
    CreateShellLoginPage();
  }
  ShowWindow(mainWindow, showCommand);
  UpdateWindow(mainWindow);
  return true;
}

}  // namespace launcher
