// The login page host with Wine's own WebBrowser control, which has no HTML engine
// here and loads nothing: the host must neither crash nor hang, and the message loop
// refreshes the silent page after 30 s. Slow by nature (about 35 s).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/browser/wintests/login_page_support.h"
#include "launcher/browser/wintests/page_watch_support.h"
#include "testbed/webpage/web_browser_class.h"

namespace launcher {
namespace {

TEST(WineWebBrowserTest, LoadsNothingAndIsRefreshedAfterThirtySecondsOfSilence) {
  // A run that crashed while the stand-in was registered left it there.
  std::string error;
  ASSERT_TRUE(testbed::RestoreWebBrowserServer(error)) << error;
  ASSERT_EQ(testbed::CurrentWebBrowserServer().path.find("webpage_standin"), std::string::npos);
  std::string url = pagetest::PageUrl("hall_start.html");
  ASSERT_FALSE(url.empty()) << "the page server of the fixture does not run";

  pagetest::StandaloneWindows windows;
  pagetest::RecordingActions actions(windows.State());
  DWORD start = GetTickCount();
  auto host = launcher::CreateLoginPageHost(windows.State(), windows.Browser(), url.c_str(), actions);
  EXPECT_TRUE(host->HasControl());
  pagetest::TimedPage page(*host, start);
  pagetest::RunLauncherLoopUntil(windows.State(), page, start, [&](DWORD elapsed) {
    const auto& times = page.RefreshTimes();
    return elapsed > 60000 || (!times.empty() && elapsed > times.front() + 1000);
  });
  const auto& times = page.RefreshTimes();
  ASSERT_FALSE(times.empty()) << "never refreshed";
  EXPECT_GT(times.front(), 29500u);
  EXPECT_LT(times.front(), 45000u);
  EXPECT_GE(times.size(), 2u);
  EXPECT_FALSE(windows.State().pageLoaded);
  EXPECT_TRUE(actions.Calls().empty());
  host.reset();  // lets go of the control without hanging
}

}  // namespace
}  // namespace launcher
