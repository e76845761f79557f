/*
 * Turns the messages of the main window into actions on the session: stopping or restarting the
 * download, storing percentages, handing over to an installer or asking whether to quit.
 * HandleMessage is the hub and gets its session through HandleWithSession; where it returns false,
 * default processing follows its own work. Percentages go into session.progress, and the progress
 * window is invalidated so that its next paint shows them. The class must be registered before
 * CreateMainWindow is called.
 */
#include "launcher/windows/main_window.h"

#include "launcher/shell/companion.h"
#include "launcher/report/data_report.h"
#include "launcher/shell/download_control.h"
#include "launcher/hall/game_hall.h"
#include "launcher/launch/game_launch.h"
#include "common/host_messages.h"
#include "common/install_layout.h"
#include "launcher/core/restart_rule.h"
#include "launcher/shell/session.h"
#include "launcher/shell/shell_texts.h"
#include "common/firewall.h"
#include "launcher/shell/window_class.h"

namespace launcher {
namespace {

using common::kMainWindowClass;
constexpr int kMainWidth = 635;
constexpr int kMainHeight = 430;

void InvalidateProgress(const Session& session) {
  if (!session.progressWindow) return;
  const RECT& area = session.progress.backgroundRect;
  // An empty rectangle, such as {0, 0, 0, 0}, means that no background image has set the area, so
  // null is passed and the whole window is repainted.
  bool known = area.right > area.left && area.bottom > area.top;
  InvalidateRect(session.progressWindow, known ? &area : nullptr, TRUE);
}

// Channels 0 and 1 feed the upper and lower bar; other channels change nothing but get the same
// answer. The value is stored unclamped, and FilledWidth limits it when the bar is drawn.
LRESULT OnProgress(Session& session, WPARAM channel, LPARAM value) {
  if (channel == 0) {
    session.progress.percent1 = static_cast<int>(value);
    InvalidateProgress(session);
  } else if (channel == 1) {
    session.progress.percent2 = static_cast<int>(value);
    InvalidateProgress(session);
  }
  return 1;
}

// The box's text once the restarts end, by the kind of the failure that ended them.
const char* GiveUpText(LPARAM kind) {
  switch (kind) {
    case kNetErrorRefused: return texts::kUpdateUnverified;
    case kNetErrorDiskFull: return texts::kDiskFull;
    default: return texts::kNetworkGiveUp;
  }
}

// `kind`: the message's lParam; the failure that ends the restarts picks the box.
void OnNetError(Session& session, LPARAM kind) {
  DownloadControl& download = session.download;
  download.Stop();
  // The failure at hand is counted before the rule is asked, so NextRestartAction sees a number
  // that includes it.
  ++session.failureCount;
  switch (NextRestartAction(session.failureCount, download.InOldEnvironment())) {
    case RestartAction::Restart:
      download.Start();
      break;
    case RestartAction::SwitchHostThenRestart:
      // The host changes between Stop and Start, so that the new attempt begins with the spare
      // one.
      download.SwitchToSpareHost();
      download.Start();
      break;
    case RestartAction::GiveUp:
      MessageBoxA(nullptr, GiveUpText(kind), texts::kTipTitle, MB_OK);
      break;
  }
}

void OnBringToFront(HWND window) {
  SetFocus(window);
  SetActiveWindow(window);
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

// Returns true with `result` set when the message is handled without default processing.
bool HandleMessage(Session& session, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   LRESULT& result) {
  result = 1;
  switch (message) {
    case WM_DESTROY:
      session.download.Stop();
      PostQuitMessage(0);
      return true;
    case WM_CLOSE:
      DestroyWindow(window);
      return true;
    case WM_ERASEBKGND:
      return true;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
      // becomes 0xF060, which is SC_CLOSE.
      if ((wParam & 0xFFF0) != SC_CLOSE) return false;
      ConfirmExit(session.skinWindow);
      PostToCompanion(kCompanionFrontMessage);
      // Default processing would turn SC_CLOSE into WM_CLOSE and destroy the window even after the
      // user chose Cancel.
      return true;
    case WM_HOST_PROGRESS:
      result = OnProgress(session, wParam, lParam);
      return true;
    case WM_HOST_STATUS:
      return true;
    case WM_HOST_NET_ERROR:
      OnNetError(session, lParam);
      return false;
    case WM_HOST_SAVE_ERROR:
      session.download.Stop();
      MessageBoxA(window, texts::kSaveError, texts::kTipTitle, MB_OK);
      return false;
    case WM_HOST_FILE_BUSY:
      session.download.Stop();
      MessageBoxA(window, texts::kFileBusy, texts::kTipTitle, MB_ICONERROR);
      return false;
    case WM_UPDATER_SELF_UPDATE:
      session.download.Stop();
      SelfUpdateHandOff();
      return false;
    case WM_UPDATER_INSTALL:
      session.download.Stop();
      SetupHandOff();
      return false;
    case WM_UPDATER_QUIT:
      launcher::NotifyHallEnd();
      PostQuitMessage(0);
      return false;
    case kCompanionShowMessage:
      ConfirmExit(session.skinWindow);
      return false;
    case kCompanionFrontMessage:
      OnBringToFront(window);
      return false;
    default:
      // Registration yields 0 on failure, and 0 is also WM_NULL; without the first test every
      // WM_NULL would then bring up the exit question.
      if (session.taskbarCreatedMessage && message == session.taskbarCreatedMessage) {
        ConfirmExit(session.skinWindow);
      }
      return false;
  }
}

constexpr WNDPROC MainWindowProc = common::FirewalledWindowProc<HandleWithSession<HandleMessage>>;

}  // namespace

bool RegisterMainWindowClass(Session& session, HINSTANCE instance) {
  session.taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
  return RegisterLauncherWindowClass(instance, kMainWindowClass, MainWindowProc);
}

HWND CreateMainWindow(Session& session, HINSTANCE instance, HWND owner, int x, int y) {
  // The session pointer comes back as lpCreateParams while this call is still running. The window
  // keeps the bare pointer, so the session must outlive it.
  return CreateWindowExA(0, kMainWindowClass, "", WS_POPUP | WS_SYSMENU, x, y, kMainWidth,
                         kMainHeight, owner, nullptr, instance, &session);
}

void ConfirmExit(HWND skinWindow) {
  // The box runs its own message loop, so the launcher's windows go on receiving messages until it
  // is answered.
  int answer = MessageBoxA(skinWindow, texts::kConfirmExit, texts::kConfirmExitTitle,
                           MB_OKCANCEL | MB_ICONQUESTION);
  if (answer != IDOK) return;
  launcher::DataReport& report = launcher::DataReport::Instance();
  if (!report.IsSuppressed()) report.ReportEvent("Pulldock_Exit", true);
  PostQuitMessage(0);
}

}  // namespace launcher
