/*
 * Switches views by hiding and raising the session's windows, with progressView remembering which
 * view a restore brings back. Views 0 and 2 set that flag; view 1 only reads it.
 */
#include "launcher/shell/view_switch.h"

#include "launcher/shell/session.h"

namespace launcher {
namespace {

void HideIfVisible(HWND window) {
  if (window && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
}

}  // namespace

void BringToFront(HWND window) {
  if (!window) return;
  DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD thisThread = GetCurrentThreadId();
  // Windows limits which threads may change the foreground, so input is shared with the foreground
  // thread meanwhile. Only an attachment that succeeded is undone below.
  bool attached = foregroundThread && foregroundThread != thisThread &&
                  AttachThreadInput(thisThread, foregroundThread, TRUE);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  if (attached) AttachThreadInput(thisThread, foregroundThread, FALSE);
}

void ShowView(Session& session, int view) {
  switch (view) {
    case 0:
      // After hiding everything, a restore therefore shows the skin and main windows, even if
      // progress was showing before.
      session.progressView = false;
      HideIfVisible(session.skinWindow);
      HideIfVisible(session.mainWindow);
      HideIfVisible(session.progressWindow);
      break;
    case 1:
      if (session.progressView) {
        BringToFront(session.progressWindow);
      } else {
        BringToFront(session.skinWindow);
        // Raised second, so it lands above the skin window.
        BringToFront(session.mainWindow);
        HideIfVisible(session.progressWindow);
      }
      break;
    case 2:
      session.progressView = true;
      HideIfVisible(session.skinWindow);
      HideIfVisible(session.mainWindow);
      BringToFront(session.progressWindow);
      break;
    default:
      break;
  }
}

}  // namespace launcher
