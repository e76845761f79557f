#include "launcher/browser/wintests/page_watch_support.h"

#include "launcher/message_loop.h"

namespace launcher::pagetest {
namespace {

constexpr UINT kTickMs = 250;
const std::function<bool(DWORD)>* g_stop;
TimedPage* g_page;
DWORD g_start;

void CheckStop() {
  if (!g_stop || !(*g_stop)(GetTickCount() - g_start)) return;
  g_page->StopForwarding();
  PostQuitMessage(0);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { CheckStop(); }

}  // namespace

TimedPage::TimedPage(launcher::MyStWebBrowser& host, DWORD start) : m_host(host), m_start(start) {
  g_loginPage = this;
}

TimedPage::~TimedPage() {
  if (g_loginPage == this) g_loginPage = nullptr;
}

bool TimedPage::TranslateAccelerator(MSG& message) { return m_host.TranslatePageAccelerator(message); }

void TimedPage::Refresh() {
  m_times.push_back(GetTickCount() - m_start);
  if (m_forward) m_host.Refresh();
  CheckStop();
}

void RunLauncherLoopUntil(TimedPage& page, DWORD start, const std::function<bool(DWORD)>& stop) {
  g_stop = &stop;
  g_page = &page;
  g_start = start;
  UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
  RunMessageLoop();
  KillTimer(nullptr, timer);
  g_stop = nullptr;
  g_page = nullptr;
}

}  // namespace launcher::pagetest
