#include "launcher/message_loop.h"

#include <windows.h>

#include "launcher/shell/shell_state.h"

namespace launcher {
namespace {

constexpr DWORD kPageRefreshAfterMs = 30000;
constexpr DWORD kGameWatchEveryMs = 5000;

// Before IntoGame the login page gets the keyboard first. True when it finished
// the message.
bool RouteToLoginPage(MSG& message) {
  if (IsHosted() || g_intoGameCalled || !g_browserWindow) return false;
  if (!IsDialogMessageA(g_browserWindow, &message)) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_BACK) return true;
  return g_loginPage && g_loginPage->TranslateAccelerator(message);
}

void RefreshSilentLoginPage() {
  if (IsHosted() || g_pageLoaded || !g_loginPage) return;
  if (GetTickCount() - g_pageTimerStart > kPageRefreshAfterMs) g_loginPage->Refresh();
}

// Once the game started, the launcher lives only as long as the game's window.
class GameWindowWatch {
 public:
  void Check() {
    if (!g_gameStarted) return;
    DWORD now = GetTickCount();
    if (!m_armed) {
      m_armed = true;
      m_lastCheck = now;
      // Keeps messages coming so that the check runs even when nothing else arrives.
      SetTimer(nullptr, 0, kGameWatchEveryMs, nullptr);
      return;
    }
    if (now - m_lastCheck < kGameWatchEveryMs) return;
    m_lastCheck = now;
    if (!FindWindowA("Zarnrealm", "Zarnrealm")) PostQuitMessage(0);
  }

 private:
  bool m_armed = false;
  DWORD m_lastCheck = 0;
};

}  // namespace

int RunMessageLoop() {
  GameWindowWatch watch;
  MSG message = {};
  for (;;) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 0;
    if (!RouteToLoginPage(message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    RefreshSilentLoginPage();
    watch.Check();
  }
}

}  // namespace launcher
