// Process-wide state of the launcher shell. Written by start-up on the main thread
// before other threads exist; the windows belong to the main thread. The update
// thread reads StartParams and sets g_gameStarted (hence atomic).
#pragma once
#include <windows.h>

#include <atomic>

#include "launcher/core/start_params.h"

namespace launcher {

extern StartParams g_startParams;
extern LaunchMode g_launchMode;

// The launcher's windows; null until created (and in hosted mode only the main
// window is ever created). The download engine is handed the main window for each
// run; it keeps none of them.
extern HWND g_mainWindow;      // class "VexmarVD"
extern HWND g_skinWindow;      // class "Irregular"
extern HWND g_browserWindow;   // class "VexmarBrowser"
extern HWND g_progressWindow;  // class "VexmarProgressWnd"

extern std::atomic<bool> g_gameStarted;  // the launch routine has run
extern bool g_intoGameCalled;            // the login page handed over the start command
extern bool g_pageLoaded;                // the login page completed once
extern DWORD g_pageTimerStart;           // tick of page creation / last status change
extern bool g_progressView;              // restore requests bring back the progress window

// Progress window state, set by WM_HOST_PROGRESS on the main window.
extern int g_progressPercent1;
extern int g_progressPercent2;
// Area of the progress background; empty until the progress images are loaded.
extern RECT g_progressBackgroundRect;

inline bool IsHosted() { return g_launchMode == LaunchMode::Hosted; }
inline HWND MainWindowHandle() { return g_mainWindow; }

// The window that receives the download manager's progress (plugin window in
// hosted mode, the main window once a standalone download started).
HWND HostWindowHandle();
void SetHostWindowHandle(HWND window);

// What the message loop needs of the embedded login page. Set by whoever creates
// the browser (standalone only); owned by the shell and deleted at tear-down.
class LoginPage {
 public:
  virtual ~LoginPage() = default;
  // Accelerator translation of the page's in-place active object; true when the
  // page exists to take it (the message is then finished).
  virtual bool TranslateAccelerator(MSG& message) = 0;
  virtual void Refresh() = 0;
};
extern LoginPage* g_loginPage;

}  // namespace launcher
