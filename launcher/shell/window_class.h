// Registration of the launcher's "Vexmar" window classes, which share one look:
// redraw on resize, the arrow cursor, a black background and the program's icon.
// Main thread.
#pragma once
#include <windows.h>

namespace launcher {

bool RegisterLauncherWindowClass(HINSTANCE instance, const char* className, WNDPROC procedure);

}  // namespace launcher
