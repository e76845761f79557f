#include "launcher/shell/view_switch.h"

#include "launcher/shell/shell_state.h"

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
  bool attached = foregroundThread && foregroundThread != thisThread &&
                  AttachThreadInput(thisThread, foregroundThread, TRUE);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  if (attached) AttachThreadInput(thisThread, foregroundThread, FALSE);
}

void ShowView(int view) {
  switch (view) {
    case 0:
      g_progressView = false;
      HideIfVisible(g_skinWindow);
      HideIfVisible(MainWindowHandle());
      HideIfVisible(g_progressWindow);
      break;
    case 1:
      if (g_progressView) {
        BringToFront(g_progressWindow);
      } else {
        BringToFront(g_skinWindow);
        BringToFront(MainWindowHandle());
        HideIfVisible(g_progressWindow);
      }
      break;
    case 2:
      g_progressView = true;
      HideIfVisible(g_skinWindow);
      HideIfVisible(MainWindowHandle());
      BringToFront(g_progressWindow);
      break;
    default:
      break;
  }
}

}  // namespace launcher
