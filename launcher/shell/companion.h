// The companion window: a top-level window of class "transparent" with an empty
// title, owned by another program of the installation. Every action is skipped
// when the window does not exist. Main thread, except where noted.
#pragma once
#include <windows.h>

namespace launcher {

// Null when there is none.
HWND FindCompanionWindow();

// Terminates the process that owns `window` with exit code 0. Safe on any thread
// (also called from the unhandled-exception filter). Returns true when terminated.
bool TerminateWindowProcess(HWND window);

// Posts a message without parameters to the companion, if it exists.
void PostToCompanion(UINT message);

// Unhandled-exception filter of the launcher: the companion must not outlive a
// crashed launcher. Terminates its process, posts WM_DESTROY to the window if it
// still exists, and lets the process end without the system's error dialog.
LONG WINAPI EndCompanionOnCrash(EXCEPTION_POINTERS* exception);

}  // namespace launcher
