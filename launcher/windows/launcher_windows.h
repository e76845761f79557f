// Registration and creation of the launcher's windows. Main thread, once.
#pragma once
#include <windows.h>

namespace launcher {

// Registers the window classes of the mode (hosted: the main window's only).
bool RegisterLauncherClasses(HINSTANCE instance);

// Creates the windows of the mode and shows the main window with `showCommand`
// (0 in hosted mode: it stays hidden). False when a required window cannot be made.
bool CreateLauncherWindows(HINSTANCE instance, int showCommand);

}  // namespace launcher
