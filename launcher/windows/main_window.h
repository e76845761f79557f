// The launcher's main window, class "VexmarVD": hidden in hosted mode, the login
// page's frame in standalone mode. It receives the download manager's failures and
// the requests of other programs that know its handle. Main thread only.
#pragma once
#include <windows.h>

namespace launcher {

// Messages of the companion and restore requests; they carry no parameters.
constexpr UINT kCompanionShowMessage = 10002;
constexpr UINT kCompanionFrontMessage = 10003;

// Registers "VexmarVD". False when registration fails.
bool RegisterMainWindowClass(HINSTANCE instance);

// Creates the main window (popup, system menu, empty title) at the given place,
// owned by `owner` (may be null). Null on failure.
HWND CreateMainWindow(HINSTANCE instance, HWND owner, int x, int y);

// The exit question; on OK the launcher quits (code 0).
void ConfirmExit();

}  // namespace launcher
