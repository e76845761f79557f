// The launcher's main window, class "VexmarVD": hidden in hosted mode, the login
// page's frame in standalone mode. It receives the download manager's failures and
// the requests of other programs that know its handle. Main thread only.
#pragma once
#include <windows.h>

namespace launcher {

class Session;

// Messages of the companion and restore requests; they carry no parameters.
constexpr UINT kCompanionShowMessage = 10002;
constexpr UINT kCompanionFrontMessage = 10003;

// Registers "VexmarVD" and the session's "TaskbarCreated" message. False when
// registration fails.
bool RegisterMainWindowClass(Session& session, HINSTANCE instance);

// Creates the main window (popup, system menu, empty title) at the given place,
// owned by `owner` (may be null), working for `session`. Null on failure.
HWND CreateMainWindow(Session& session, HINSTANCE instance, HWND owner, int x, int y);

// The exit question, owned by the skin window (may be null); on OK the launcher
// quits (code 0).
void ConfirmExit(HWND skinWindow);

}  // namespace launcher
