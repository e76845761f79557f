// The launcher's views: which of the session's windows the user sees. Main thread, or
// any thread through ShowView (it only shows and hides windows).
#pragma once
#include <windows.h>

namespace launcher {

class Session;

// 0: hide everything; 1: restore the last view; 2: the progress view; others: nothing.
void ShowView(Session& session, int view);

// Brings `window` to the front above the current foreground window and restores it.
void BringToFront(HWND window);

}  // namespace launcher
