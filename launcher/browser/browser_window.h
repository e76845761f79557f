// The browser window, class "VexmarBrowser": a child of the main window that holds the
// login page (standalone mode only). Main thread only.
#pragma once
#include <windows.h>

namespace launcher {

// Registers "VexmarBrowser". False when registration fails.
bool RegisterBrowserWindowClass(HINSTANCE instance);

// Creates the visible child window at (0, 0), 635 x 430 in `mainWindow`. Null on failure.
HWND CreateBrowserWindow(HINSTANCE instance, HWND mainWindow);

}  // namespace launcher
