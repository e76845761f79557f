// The launcher's own message loop around a login page host, for the page watch tests:
// the page is offered to the loop as the shell's page, and each refresh it asks for is
// timed. Main thread.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

#include "launcher/browser/login_page_browser.h"
#include "launcher/shell/session.h"

namespace launcher::pagetest {

// The session's page over a host: refreshes are counted, then passed on until the loop
// is told to stop (a browser whose refresh posts a message would otherwise keep the
// queue from ever delivering the quit message).
class TimedPage : public LoginPage {
 public:
  TimedPage(launcher::MyStWebBrowser& host, DWORD start);
  bool TranslateAccelerator(MSG& message) override;
  void Refresh() override;
  // Milliseconds from `start` to each refresh.
  const std::vector<DWORD>& RefreshTimes() const { return m_times; }
  void StopForwarding() { m_forward = false; }

 private:
  launcher::MyStWebBrowser& m_host;
  DWORD m_start;
  std::vector<DWORD> m_times;
  bool m_forward = true;
};

// Runs the launcher's message loop over `session` with `page` as its login page until
// `stop(elapsed)` holds; a timer keeps messages coming every 250 ms, as the user's mouse
// would. `elapsed` counts from `start`; the stop is also checked at every refresh.
void RunLauncherLoopUntil(Session& session, TimedPage& page, DWORD start,
                          const std::function<bool(DWORD elapsed)>& stop);

}  // namespace launcher::pagetest
