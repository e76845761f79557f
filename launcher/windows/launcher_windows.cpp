#include "launcher/windows/launcher_windows.h"

#include "download/manager/download_manager.h"
#include "launcher/shell/shell_state.h"
#include "launcher/windows/main_window.h"

namespace launcher {
namespace {

// The main window sits at this offset of the skin's top-left corner.
constexpr int kMainOffsetX = 331;
constexpr int kMainOffsetY = 139;

}  // namespace

bool RegisterLauncherClasses(HINSTANCE instance) { return RegisterMainWindowClass(instance); }

bool CreateLauncherWindows(HINSTANCE instance, int showCommand) {
  RECT skin = {};
  if (g_skinWindow) GetWindowRect(g_skinWindow, &skin);
  HWND mainWindow = CreateMainWindow(instance, g_skinWindow, skin.left + kMainOffsetX,
                                     skin.top + kMainOffsetY);
  if (!mainWindow) return false;
  vmr::SetMainWindow(mainWindow);
  ShowWindow(mainWindow, showCommand);
  UpdateWindow(mainWindow);
  return true;
}

}  // namespace launcher
