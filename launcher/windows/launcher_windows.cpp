#include "launcher/windows/launcher_windows.h"

#include "download/manager/download_manager.h"
#include "launcher/browser/browser_window.h"
#include "launcher/browser/shell_login_page.h"
#include "launcher/shell/shell_state.h"
#include "launcher/windows/main_window.h"
#include "launcher/windows/progress_window.h"
#include "launcher/windows/skin_window.h"

namespace launcher {

bool RegisterLauncherClasses(HINSTANCE instance) {
  if (!RegisterMainWindowClass(instance)) return false;
  if (IsHosted()) return true;
  return RegisterSkinWindowClass(instance) && RegisterBrowserWindowClass(instance) &&
         RegisterProgressWindowClass(instance);
}

// Order matters: the skin first, since the main window is placed on it and both
// other windows are owned by it.
bool CreateLauncherWindows(HINSTANCE instance, int showCommand) {
  // In hosted mode the skin's class is not registered, so no skin window is made.
  if (LoadSkinImages()) g_skinWindow = CreateSkinWindow(instance);
  if (g_skinWindow && !IsHosted()) {
    ShowWindow(g_skinWindow, SW_SHOWNORMAL);
    UpdateWindow(g_skinWindow);
    DrawSkinNormal();
  }

  RECT skin = {};
  if (g_skinWindow) GetWindowRect(g_skinWindow, &skin);
  HWND mainWindow = CreateMainWindow(instance, g_skinWindow, skin.left + kMainOffsetX,
                                     skin.top + kMainOffsetY);
  if (!mainWindow) return false;
  g_mainWindow = mainWindow;

  if (!IsHosted()) {
    g_browserWindow = CreateBrowserWindow(instance, mainWindow);
    if (!g_browserWindow) return false;
    CreateShellLoginPage();
    g_progressWindow = CreateProgressWindow(instance, g_skinWindow);
    if (!g_progressWindow) return false;
    LoadProgressImages();
  }
  ShowWindow(mainWindow, showCommand);
  UpdateWindow(mainWindow);
  if (g_progressWindow) ShowWindow(g_progressWindow, SW_HIDE);
  return true;
}

}  // namespace launcher
