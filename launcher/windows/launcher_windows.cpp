#include "launcher/windows/launcher_windows.h"

#include "launcher/browser/browser_window.h"
#include "launcher/browser/shell_login_page.h"
#include "launcher/shell/shell_state.h"
#include "launcher/windows/main_window.h"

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
  g_mainWindow = CreateMainWindow(instance, g_skinWindow, skin.left + kMainOffsetX,
                                  skin.top + kMainOffsetY);
  if (!g_mainWindow) return false;
  // Standalone: the login page starts loading in its window.
  if (!IsHosted()) {
    g_browserWindow = launcher::CreateBrowserWindow(instance, g_mainWindow);
    if (!g_browserWindow) return false;
    launcher::CreateShellLoginPage();
  }
  ShowWindow(g_mainWindow, showCommand);
  UpdateWindow(g_mainWindow);
  return true;
}
