// The progress window, class "VexmarProgressWnd": two bars and their percentages
// while a standalone download runs. The percentages come from the main window's
// progress messages. Main thread only.
#pragma once
#include <windows.h>

namespace launcher {

constexpr int kProgressWidth = 800;
constexpr int kProgressHeight = 157;

// Registers "VexmarProgressWnd". False when registration fails.
bool RegisterProgressWindowClass(HINSTANCE instance);

// Creates the window centred on the primary screen, owned by `owner` (may be null).
HWND CreateProgressWindow(HINSTANCE instance, HWND owner);

// Loads the three progress images from the current folder, once; all or none.
// Without them the window draws plain bars.
void LoadProgressImages();

}  // namespace launcher
