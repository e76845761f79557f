#include "launcher/message_loop.h"

#include <windows.h>

#include "common/log/pivotal_log.h"
#include "launcher/shell/session.h"

namespace launcher {
namespace {

constexpr DWORD kPageRefreshAfterMs = 30000;
constexpr DWORD kGameWatchEveryMs = 5000;
constexpr DWORD kHostWatchEveryMs = 1000;

// Before IntoGame the login page gets the keyboard first. True when it finished
// the message.
bool RouteToLoginPage(Session& session, MSG& message) {
  if (session.IsHosted() || session.intoGameCalled || !session.browserWindow) return false;
  if (!IsDialogMessageA(session.browserWindow, &message)) return false;
  if (message.message == WM_KEYDOWN && message.wParam == VK_BACK) return true;
  return session.loginPage && session.loginPage->TranslateAccelerator(message);
}

void RefreshSilentLoginPage(Session& session) {
  if (session.IsHosted() || session.pageLoaded || !session.loginPage) return;
  if (GetTickCount() - session.pageTimerStart > kPageRefreshAfterMs) session.loginPage->Refresh();
}

// Once the game started, the launcher lives only as long as the game's window.
class GameWindowWatch {
 public:
  void Check(const Session& session) {
    if (!session.gameStarted) return;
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

// A hosted launcher works for one plugin window. When that window is gone before the
// game starts (the page closed or navigated away), nobody shows the update any more
// and nobody will end it: the launcher ends itself, through its main window's
// destruction, which stops the download.
class HostWindowWatch {
 public:
  explicit HostWindowWatch(const Session& session) {
    if (!session.IsHosted()) return;
    // Keeps messages coming while the download runs quietly.
    m_timer = SetTimer(nullptr, 0, kHostWatchEveryMs, nullptr);
    m_lastCheck = GetTickCount();
  }
  ~HostWindowWatch() {
    if (m_timer) KillTimer(nullptr, m_timer);
  }
  HostWindowWatch(const HostWindowWatch&) = delete;
  HostWindowWatch& operator=(const HostWindowWatch&) = delete;

  void Check(const Session& session) {
    if (!m_timer || m_reported || session.gameStarted) return;
    DWORD now = GetTickCount();
    if (now - m_lastCheck < kHostWatchEveryMs) return;
    m_lastCheck = now;
    HWND host = session.HostWindowHandle();
    if (!host || IsWindow(host)) return;
    m_reported = true;
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[fatal error]: game web control window %d is gone, updater ends!\n",
                        static_cast<int>(reinterpret_cast<intptr_t>(host)));
    HWND mainWindow = session.mainWindow;
    if (mainWindow && IsWindow(mainWindow)) {
      DestroyWindow(mainWindow);
    } else {
      PostQuitMessage(0);
    }
  }

 private:
  UINT_PTR m_timer = 0;
  DWORD m_lastCheck = 0;
  bool m_reported = false;
};

}  // namespace

int RunMessageLoop(Session& session) {
  GameWindowWatch watch;
  HostWindowWatch hostWatch(session);
  MSG message = {};
  for (;;) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 0;
    if (!RouteToLoginPage(session, message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    RefreshSilentLoginPage(session);
    watch.Check(session);
    hostWatch.Check(session);
  }
}

}  // namespace launcher
