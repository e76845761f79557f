// The real Pulldock.exe, started as a user starts it, with the page stand-in as its
// WebBrowser control: the login page from nginx hands over the game command and the
// update starts (the engine asks the resource host for its version file), or reports a
// failed login and the launcher ends.
#include <gtest/gtest.h>

#include <string>

#include "launcher/browser/wintests/login_page_support.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/webpage/web_browser_class.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/windows_path.h"

namespace {

constexpr DWORD kWaitMs = 30000;

// 登录验证失败或已超时,请重新启动游戏! / 提示
const char kLoginFailed[] =
    "\xb5\xc7\xc2\xbc\xd1\xe9\xd6\xa4\xca\xa7\xb0\xdc\xbb\xf2\xd2\xd1\xb3\xac\xca\xb1,"
    "\xc7\xeb\xd6\xd8\xd0\xc2\xc6\xf4\xb6\xaf\xd3\xce\xcf\xb7!";
const char kHintTitle[] = "\xcc\xe1\xca\xbe";

// server.ini of a channel start whose login page is `page`; resources on the page server.
std::string ServerIni(const std::string& page) {
  std::string resources = launcher::pagetest::PageUrl("res/");
  return "[web_kvrq]\r\nvd_host=" + launcher::pagetest::PageUrl(page) + "\r\nres_host=" + resources +
         "\r\nres_host_spare=" + resources + "\r\nexe_file=Orvane.exe\r\n";
}

TEST(PulldockLoginPageTest, IntoGameFromThePageStartsTheUpdate) {
  testbed::ScopedWebBrowserOverride override(launcher::pagetest::StandinDll());
  ASSERT_TRUE(override.Active()) << override.Error();
  std::string pageUrl = launcher::pagetest::PageUrl("pulldock_start.html");
  ASSERT_FALSE(pageUrl.empty()) << "the page server of the fixture does not run";
  launcher::pagetest::StandinRecord record;  // the launcher inherits its name
  std::string accessLog = testbed::EnvironmentPath("ZW_LOGIN_PAGES") + "\\access.log";
  size_t requestsBefore = testbed::ReadWholeFile(accessLog).size();

  harness::InstallFolder install;
  install.WriteServerIni(ServerIni("pulldock_start.html"));
  testbed::Process pulldock =
      harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
  ASSERT_TRUE(pulldock.Started());

  const std::string step = "[step-0]: call intogame process, pid = [web], gamename = [kvrq].";
  EXPECT_TRUE(testbed::PumpUntil(
      [&] { return install.PivotalLog().find(step) != std::string::npos; }, kWaitMs))
      << install.PivotalLog();
  EXPECT_TRUE(testbed::PumpUntil(
      [&] {
        std::string requests = testbed::ReadWholeFile(accessLog).substr(requestsBefore);
        return requests.find("/res/DownloadCfg") != std::string::npos;
      },
      kWaitMs))
      << "the update did not ask for its version file";
  EXPECT_TRUE(record.Has("complete " + pageUrl));
  EXPECT_TRUE(record.Has("body scroll=no"));
  EXPECT_TRUE(record.Has("hostinfo flags=0x200000"));
  // IntoGame selected the progress view: the login page's window is hidden.
  HWND main = testbed::FindProcessWindow(pulldock.Id(), "VexmarVD");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));
  pulldock.Kill();
}

TEST(PulldockLoginPageTest, LoginFailShowsTheMessageAndEndsWithoutDownload) {
  testbed::ScopedWebBrowserOverride override(launcher::pagetest::StandinDll());
  ASSERT_TRUE(override.Active()) << override.Error();
  ASSERT_FALSE(launcher::pagetest::PageUrl("").empty()) << "the page server of the fixture does not run";
  harness::InstallFolder install;
  install.WriteServerIni(ServerIni("login_fail.html"));
  testbed::Process pulldock =
      harness::StartAsUser(install.Pulldock(), "pid=web game=kvrq", install.Path());
  ASSERT_TRUE(pulldock.Started());
  harness::MessageBoxSeen box = harness::WaitMessageBox(pulldock.Id(), kWaitMs);
  ASSERT_NE(box.window, nullptr) << "no message box";
  EXPECT_EQ(box.text, kLoginFailed);
  EXPECT_EQ(box.title, kHintTitle);
  EXPECT_EQ(GetWindow(box.window, GW_OWNER), testbed::FindProcessWindow(pulldock.Id(), "VexmarVD"));
  harness::PressButton(box.window, IDOK);
  EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
  EXPECT_EQ(install.PivotalLog().find("[step-"), std::string::npos) << install.PivotalLog();
}

}  // namespace
