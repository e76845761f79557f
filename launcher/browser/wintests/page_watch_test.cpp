// The message loop's 30-second page watch over the page stand-in: a page that stays
// silent is refreshed 30 s after its last status text, and again on every further
// message; a page that completed is never refreshed. Slow by nature (about 70 s).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/browser/wintests/login_page_support.h"
#include "launcher/browser/wintests/page_watch_support.h"
#include "testbed/webpage/web_browser_class.h"

namespace launcher {
namespace {

using pagetest::PageUrl;

class PageWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_override.Active()) << m_override.Error();
    ASSERT_FALSE(PageUrl("").empty()) << "the page server of the fixture does not run";
  }

  testbed::ScopedWebBrowserOverride m_override{pagetest::StandinDll()};
  pagetest::StandinRecord m_record;
  pagetest::StandaloneWindows m_windows;
  pagetest::RecordingActions m_actions{m_windows.State()};
};

TEST_F(PageWatchTest, SilentPageIsRefreshedThirtySecondsAfterItsLastStatusText) {
  // The stand-in fetches nothing; 5 s after navigating it reports one status text.
  std::string url = PageUrl("plain.html?zw-silent&zw-status-after=5000");
  DWORD start = GetTickCount();
  auto host = launcher::CreateLoginPageHost(m_windows.State(), m_windows.Browser(), url.c_str(), m_actions);
  pagetest::TimedPage page(*host, start);
  pagetest::RunLauncherLoopUntil(m_windows.State(), page, start, [&](DWORD elapsed) {
    const auto& times = page.RefreshTimes();
    return elapsed > 60000 || (!times.empty() && elapsed > times.front() + 1000);
  });
  const auto& times = page.RefreshTimes();
  ASSERT_FALSE(times.empty()) << "never refreshed";
  EXPECT_TRUE(m_record.HasPrefix("status Waiting for")) << "the status text must have come";
  // Not 30 s after creation: the status text at 5 s restarted the watch.
  EXPECT_GT(times.front(), 34500u);
  EXPECT_LT(times.front(), 45000u);
  EXPECT_GE(times.size(), 2u) << "every further message refreshes a silent page again";
  EXPECT_GE(m_record.Count("refresh"), 2) << "the control must have been asked";
  EXPECT_FALSE(m_windows.State().pageLoaded);
}

TEST_F(PageWatchTest, PageThatCompletedIsNeverRefreshed) {
  std::string url = PageUrl("plain.html");
  DWORD start = GetTickCount();
  auto host = launcher::CreateLoginPageHost(m_windows.State(), m_windows.Browser(), url.c_str(), m_actions);
  pagetest::TimedPage page(*host, start);
  pagetest::RunLauncherLoopUntil(m_windows.State(), page, start, [](DWORD elapsed) { return elapsed > 32000; });
  EXPECT_TRUE(m_record.Has("complete " + url));
  EXPECT_TRUE(m_windows.State().pageLoaded);
  EXPECT_TRUE(page.RefreshTimes().empty());
  EXPECT_EQ(m_record.Count("refresh"), 0);
}

}  // namespace
}  // namespace launcher
