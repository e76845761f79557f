// Registration and creation of the launcher's windows. Main thread, once.
#pragma once
#include <windows.h>

namespace launcher {

class Session;

// Registers the window classes of the mode (hosted: the main window's only).
bool RegisterLauncherClasses(Session& session, HINSTANCE instance);

// Creates the windows of the mode for `session` (its window members) and shows the main window with `showCommand`
// (0 in hosted mode: it stays hidden). False when a required window cannot be made.
bool CreateLauncherWindows(Session& session, HINSTANCE instance, int showCommand);

}  // namespace launcher
