#include "launcher/windows/main_window.h"

#include "launcher/shell/companion.h"
#include "launcher/report/data_report.h"
#include "launcher/shell/download_control.h"
#include "launcher/hall/game_hall.h"
#include "launcher/launch/game_launch.h"
#include "common/host_messages.h"
#include "common/install_layout.h"
#include "launcher/core/restart_rule.h"
#include "launcher/shell/shell_state.h"
#include "launcher/shell/shell_texts.h"
#include "common/firewall.h"
#include "launcher/shell/window_class.h"

namespace launcher {
namespace {

using common::kMainWindowClass;
constexpr int kMainWidth = 635;
constexpr int kMainHeight = 430;

UINT g_taskbarCreatedMessage;
unsigned g_failureCount;  // restart requests so far; never reset

void InvalidateProgress() {
  if (!g_progressWindow) return;
  const RECT& area = g_progressBackgroundRect;
  bool known = area.right > area.left && area.bottom > area.top;
  InvalidateRect(g_progressWindow, known ? &area : nullptr, TRUE);
}

LRESULT OnProgress(WPARAM channel, LPARAM value) {
  if (channel == 0) {
    g_progressPercent1 = static_cast<int>(value);
    InvalidateProgress();
  } else if (channel == 1) {
    g_progressPercent2 = static_cast<int>(value);
    InvalidateProgress();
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
void OnNetError(LPARAM kind) {
  StopDownload();
  ++g_failureCount;
  switch (NextRestartAction(g_failureCount, DownloadInOldEnvironment())) {
    case RestartAction::Restart:
      StartDownload();
      break;
    case RestartAction::SwitchHostThenRestart:
      SwitchDownloadToSpareHost();
      StartDownload();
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
bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 1;
  switch (message) {
    case WM_DESTROY:
      StopDownload();
      PostQuitMessage(0);
      return true;
    case WM_CLOSE:
      DestroyWindow(window);
      return true;
    case WM_ERASEBKGND:
      return true;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) return false;
      ConfirmExit();
      PostToCompanion(kCompanionFrontMessage);
      return true;
    case WM_HOST_PROGRESS:
      result = OnProgress(wParam, lParam);
      return true;
    case WM_HOST_STATUS:
      return true;
    case WM_HOST_NET_ERROR:
      OnNetError(lParam);
      return false;
    case WM_HOST_SAVE_ERROR:
      StopDownload();
      MessageBoxA(window, texts::kSaveError, texts::kTipTitle, MB_OK);
      return false;
    case WM_HOST_FILE_BUSY:
      StopDownload();
      MessageBoxA(window, texts::kFileBusy, texts::kTipTitle, MB_ICONERROR);
      return false;
    case WM_UPDATER_SELF_UPDATE:
      StopDownload();
      SelfUpdateHandOff();
      return false;
    case WM_UPDATER_INSTALL:
      StopDownload();
      SetupHandOff();
      return false;
    case WM_UPDATER_QUIT:
      launcher::NotifyHallEnd();
      PostQuitMessage(0);
      return false;
    case kCompanionShowMessage:
      ConfirmExit();
      return false;
    case kCompanionFrontMessage:
      OnBringToFront(window);
      return false;
    default:
      if (g_taskbarCreatedMessage && message == g_taskbarCreatedMessage) ConfirmExit();
      return false;
  }
}

constexpr WNDPROC MainWindowProc = common::FirewalledWindowProc<HandleMessage>;

}  // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
  g_taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
  return RegisterLauncherWindowClass(instance, kMainWindowClass, MainWindowProc);
}

HWND CreateMainWindow(HINSTANCE instance, HWND owner, int x, int y) {
  return CreateWindowExA(0, kMainWindowClass, "", WS_POPUP | WS_SYSMENU, x, y, kMainWidth,
                         kMainHeight, owner, nullptr, instance, nullptr);
}

void ConfirmExit() {
  int answer = MessageBoxA(g_skinWindow, texts::kConfirmExit, texts::kConfirmExitTitle,
                           MB_OKCANCEL | MB_ICONQUESTION);
  if (answer != IDOK) return;
  launcher::DataReport& report = launcher::DataReport::Instance();
  if (!report.IsSuppressed()) report.ReportEvent("Pulldock_Exit", true);
  PostQuitMessage(0);
}

}  // namespace launcher
