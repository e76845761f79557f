// The real Pulldock.exe, started as a user starts it, with the page stand-in as its
// WebBrowser control: the login page from nginx hands over the game command and the
// update starts (the engine asks the resource host for its version file).
#include <gtest/gtest.h>

#include <string>

#include "launcher/browser/wintests/login_page_support.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/webpage/web_browser_class.h"

namespace {

constexpr DWORD kWaitMs = 30000;

TEST(PulldockLoginPageTest, IntoGameFromThePageStartsTheUpdate) {
  testbed::ScopedWebBrowserOverride override(pagetest::StandinDll());
  ASSERT_TRUE(override.Active()) << override.Error();
  std::string pageUrl = pagetest::PageUrl("pulldock_start.html");
  ASSERT_FALSE(pageUrl.empty()) << "the page server of the fixture does not run";
  pagetest::StandinRecord record;  // the launcher inherits its name
  std::string accessLog = harness::EnvironmentPath("ZW_LOGIN_PAGES") + "\\access.log";
  size_t requestsBefore = harness::ReadFile(accessLog).size();

  harness::InstallFolder install;
  std::string resources = pagetest::PageUrl("res/");
  install.WriteServerIni("[web_kvrq]\r\nvd_host=" + pageUrl + "\r\nres_host=" + resources +
                         "\r\nres_host_spare=" + resources + "\r\nexe_file=Orvane.exe\r\n");
  harness::Process pulldock =
      harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
  ASSERT_TRUE(pulldock.Started());

  const std::string step = "[step-0]: call intogame process, pid = [web], gamename = [kvrq].";
  EXPECT_TRUE(harness::PumpUntil(
      [&] { return install.PivotalLog().find(step) != std::string::npos; }, kWaitMs))
      << install.PivotalLog();
  EXPECT_TRUE(harness::PumpUntil(
      [&] {
        std::string requests = harness::ReadFile(accessLog).substr(requestsBefore);
        return requests.find("/res/DownloadCfg") != std::string::npos;
      },
      kWaitMs))
      << "the update did not ask for its version file";
  EXPECT_TRUE(record.Has("complete " + pageUrl));
  EXPECT_TRUE(record.Has("body scroll=no"));
  EXPECT_TRUE(record.Has("hostinfo flags=0x200000"));
  // IntoGame selected the progress view: the login page's window is hidden.
  HWND main = harness::FindProcessWindow(pulldock.Id(), "VexmarVD");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  pulldock.Kill();
}

}  // namespace
