#include "launcher/windows/launcher_windows.h"

#include "download/manager/download_manager.h"
#include "launcher/browser/browser_window.h"
#include "launcher/browser/shell_login_page.h"
#include "launcher/shell/session.h"
#include "launcher/windows/main_window.h"
#include "launcher/windows/progress_window.h"
#include "launcher/windows/skin_window.h"

namespace launcher {

bool RegisterLauncherClasses(Session& session, HINSTANCE instance) {
  if (!RegisterMainWindowClass(session, instance)) return false;
  if (session.IsHosted()) return true;
  return RegisterSkinWindowClass(instance) && RegisterBrowserWindowClass(instance) &&
         RegisterProgressWindowClass(instance);
}

// Order matters: the skin first, since the main window is placed on it and both
// other windows are owned by it.
bool CreateLauncherWindows(Session& session, HINSTANCE instance, int showCommand) {
  // In hosted mode the skin's class is not registered, so no skin window is made.
  if (LoadSkinImages()) session.skinWindow = CreateSkinWindow(session, instance);
  if (session.skinWindow && !session.IsHosted()) {
    ShowWindow(session.skinWindow, SW_SHOWNORMAL);
    UpdateWindow(session.skinWindow);
    DrawSkinNormal(session.skinWindow);
  }

  RECT skin = {};
  if (session.skinWindow) GetWindowRect(session.skinWindow, &skin);
  HWND mainWindow = CreateMainWindow(session, instance, session.skinWindow, skin.left + kMainOffsetX,
                                     skin.top + kMainOffsetY);
  if (!mainWindow) return false;
  session.mainWindow = mainWindow;

  if (!session.IsHosted()) {
    session.browserWindow = CreateBrowserWindow(instance, mainWindow);
    if (!session.browserWindow) return false;
    CreateShellLoginPage(session);
    session.progressWindow = CreateProgressWindow(session, instance, session.skinWindow);
    if (!session.progressWindow) return false;
    LoadProgressImages(session.progress);
  }
  ShowWindow(mainWindow, showCommand);
  UpdateWindow(mainWindow);
  if (session.progressWindow) ShowWindow(session.progressWindow, SW_HIDE);
  return true;
}

}  // namespace launcher
