/*
 * Runs the launcher's own message loop until a test's condition holds. The condition, page and
 * start tick sit in globals because a timer callback receives no context of its own. Timer ticks
 * and refreshes both lead to the same check, which stops forwarding before it posts the quit
 * message. The globals allow one such loop at a time.
 */
#include "launcher/browser/wintests/page_watch_support.h"

#include "launcher/message_loop.h"

namespace launcher::pagetest {
namespace {

constexpr UINT kTickMs = 250;
const std::function<bool(DWORD)>* g_stop;
TimedPage* g_page;
DWORD g_start;

void CheckStop() {
  // Outside a running loop the condition is null and a refresh is merely timed.
  if (!g_stop || !(*g_stop)(GetTickCount() - g_start)) return;
  g_page->StopForwarding();
  PostQuitMessage(0);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { CheckStop(); }

// The session owns its page; the test keeps the timed one and lends it for the loop.
class LentPage : public LoginPage {
 public:
  explicit LentPage(TimedPage& page) : m_page(page) {}
  bool TranslateAccelerator(MSG& message) override { return m_page.TranslateAccelerator(message); }
  void Refresh() override { m_page.Refresh(); }

 private:
  TimedPage& m_page;
};

}  // namespace

TimedPage::TimedPage(launcher::MyStWebBrowser& host, DWORD start) : m_host(host), m_start(start) {}

bool TimedPage::TranslateAccelerator(MSG& message) { return m_host.TranslatePageAccelerator(message); }

void TimedPage::Refresh() {
  m_times.push_back(GetTickCount() - m_start);
  if (m_forward) m_host.Refresh();
  CheckStop();
}

void RunLauncherLoopUntil(Session& session, TimedPage& page, DWORD start,
                          const std::function<bool(DWORD)>& stop) {
  g_stop = &stop;
  g_page = &page;
  g_start = start;
  session.loginPage = std::make_unique<LentPage>(page);
  // Without a window SetTimer picks the id itself, so KillTimer needs the returned value.
  UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
  RunMessageLoop(session);
  KillTimer(nullptr, timer);
  session.loginPage.reset();
  g_stop = nullptr;
  g_page = nullptr;
}

}  // namespace launcher::pagetest
