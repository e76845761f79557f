// The progress window, class "VexmarProgressWnd": two bars and their percentages
// while a standalone download runs. The percentages come from the main window's
// progress messages. Main thread only.
#pragma once
#include <windows.h>

namespace launcher {

class Session;
struct ProgressState;

constexpr int kProgressWidth = 800;
constexpr int kProgressHeight = 157;

// Registers "VexmarProgressWnd". False when registration fails.
bool RegisterProgressWindowClass(HINSTANCE instance);

// Creates the window of `session` centred on the primary screen, owned by `owner`
// (may be null). It draws the session's progress state.
HWND CreateProgressWindow(Session& session, HINSTANCE instance, HWND owner);

// Loads the three progress images from the current folder into `progress`, once; all
// or none. Without them the window draws plain bars.
void LoadProgressImages(ProgressState& progress);

}  // namespace launcher
