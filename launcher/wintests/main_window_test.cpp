// The "VexmarVD" main window of a running standalone Pulldock, driven through real
// window messages from this process: the exit question, the companion requests,
// the error boxes and the requests that end the launcher.
#include <gtest/gtest.h>

#include <string>

#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"

namespace {

using harness::InstallFolder;
using testbed::Process;

constexpr DWORD kWaitMs = 20000;

// 是否确定退出微端？
const char kConfirmExit[] =
    "\xca\xc7\xb7\xf1\xc8\xb7\xb6\xa8\xcd\xcb\xb3\xf6\xce\xa2\xb6\xcb\xa3\xbf";
// 文件正在被另一个人或程序使用。\n关闭任何可能使用这个文件的程序，再重试一次。
const char kFileBusy[] =
    "\xce\xc4\xbc\xfe\xd5\xfd\xd4\xda\xb1\xbb\xc1\xed\xd2\xbb\xb8\xf6\xc8\xcb\xbb\xf2\xb3\xcc"
    "\xd0\xf2\xca\xb9\xd3\xc3\xa1\xa3\n"
    "\xb9\xd8\xb1\xd5\xc8\xce\xba\xce\xbf\xc9\xc4\xdc\xca\xb9\xd3\xc3\xd5\xe2\xb8\xf6\xce\xc4"
    "\xbc\xfe\xb5\xc4\xb3\xcc\xd0\xf2\xa3\xac\xd4\xd9\xd6\xd8\xca\xd4\xd2\xbb\xb4\xce\xa1\xa3";

// 版本文件更新失败，请关闭游戏重新下载！
const char kVersionFileFailed[] =
    "\xb0\xe6\xb1\xbe\xce\xc4\xbc\xfe\xb8\xfc\xd0\xc2\xca\xa7\xb0\xdc\xa3\xac\xc7\xeb"
    "\xb9\xd8\xb1\xd5\xd3\xce\xcf\xb7\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1";

// Resource hosts on a closed loopback port: every update fails at its first transfer.
const char kServerIni[] =
    "[web_kvrq]\r\nvd_host=http://127.0.0.1/login\r\nexe_file=Orvane.exe\r\n"
    "res_host=127.0.0.1:9/\r\nres_host_spare=127.0.0.1:9/\r\n"
    "[Default]\r\nres_host=127.0.0.1:9/\r\nres_host_spare=127.0.0.1:9/\r\n";

size_t CountLines(const std::string& text, const std::string& line) {
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') ++count;
  }
  return count;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.WriteServerIni(kServerIni);
    pulldock_ = harness::StartAsUser(install_.Pulldock(), "pid=web game=kvrq", install_.Path());
    ASSERT_TRUE(pulldock_.Started());
    main_ = testbed::WaitProcessWindow(pulldock_.Id(), "VexmarVD", kWaitMs);
    ASSERT_NE(main_, nullptr);
  }

  // Posts `message` and returns the box it raises (checked for its title).
  harness::MessageBoxSeen PostAndWaitBox(UINT message, WPARAM wParam, const char* title) {
    PostMessageA(main_, message, wParam, 0);
    harness::MessageBoxSeen box = harness::WaitMessageBox(pulldock_.Id(), kWaitMs);
    EXPECT_NE(box.window, nullptr) << "no box for message " << message;
    EXPECT_EQ(box.title, title);
    return box;
  }

  void Answer(const harness::MessageBoxSeen& box, int button) {
    if (!box.window) return;
    harness::PressButton(box.window, button);
    EXPECT_TRUE(testbed::WaitWindowGone(box.window, kWaitMs));
  }

  InstallFolder install_;
  Process pulldock_;
  HWND main_ = nullptr;
};

TEST_F(MainWindowTest, IsAnEmptyTitledPopupOfTheLoginPageSize) {
  char title[64] = "x";
  GetWindowTextA(main_, title, sizeof title);
  EXPECT_STREQ(title, "");
  // Shown once the login page in it has been created.
  EXPECT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(main_) != FALSE; }, kWaitMs));
  LONG style = GetWindowLongA(main_, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_SYSMENU);
  RECT area = {};
  GetWindowRect(main_, &area);
  EXPECT_EQ(area.right - area.left, 635);
  EXPECT_EQ(area.bottom - area.top, 430);
  // A clean start writes nothing to the pivotal log.
  EXPECT_FALSE(testbed::PathExists(install_.File("pivotal.log")));
}

TEST_F(MainWindowTest, CloseCommandAsksAndCallsTheCompanionEvenAfterCancel) {
  std::string companionLog = install_.File("companion.log");
  harness::CompanionStandIn companion = harness::StartCompanion(companionLog, "shown");
  ASSERT_NE(companion.window, nullptr);

  harness::MessageBoxSeen box = PostAndWaitBox(WM_SYSCOMMAND, SC_CLOSE, "Zarnhold");
  EXPECT_EQ(box.text, kConfirmExit);
  Answer(box, IDCANCEL);
  EXPECT_TRUE(testbed::PumpUntil(
      [&] { return testbed::ReadWholeFile(companionLog).find("10003 ") != std::string::npos; },
      kWaitMs));
  EXPECT_TRUE(pulldock_.Running());
  EXPECT_TRUE(IsWindow(main_));

  // The companion's own request asks the same question; OK ends the launcher.
  box = PostAndWaitBox(10002, 0, "Zarnhold");
  EXPECT_EQ(box.text, kConfirmExit);
  Answer(box, IDOK);
  EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
}

TEST_F(MainWindowTest, TaskbarRecreationAsksTheExitQuestion) {
  UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
  harness::MessageBoxSeen box = PostAndWaitBox(taskbarCreated, 0, "Zarnhold");
  EXPECT_EQ(box.text, kConfirmExit);
  Answer(box, IDOK);
  EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
}

TEST_F(MainWindowTest, SaveAndBusyErrorsTellTheUserAndKeepTheLauncher) {
  harness::MessageBoxSeen box = PostAndWaitBox(2534, 0, "Tip");
  EXPECT_EQ(box.text, "Failed to SaveFile, Please Restart Game To Reconnect\xa3\xa1");
  EXPECT_EQ(GetWindow(box.window, GW_OWNER), main_);
  Answer(box, IDOK);

  box = PostAndWaitBox(2535, 0, "Tip");
  EXPECT_EQ(box.text, kFileBusy);
  EXPECT_EQ(GetWindow(box.window, GW_OWNER), main_);
  Answer(box, IDOK);
  EXPECT_TRUE(pulldock_.Running());

  PostMessageA(main_, 2541, 0, 0);  // the game or the hall asks the launcher to quit
  EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
}

TEST_F(MainWindowTest, FailedDownloadsRestartThenSwitchHostThenGiveUp) {
  // The first failure is ours; each restarted update then fails on its own. On the
  // spare host the update itself also tells the user (caption "Vexo"); those boxes
  // are answered until the launcher's own one comes.
  PostMessageA(main_, 2532, 0, 0);
  harness::MessageBoxSeen box;
  int updateBoxes = 0;
  for (int seen = 0; seen < 10; ++seen) {
    box = harness::WaitMessageBox(pulldock_.Id(), 60000);
    ASSERT_NE(box.window, nullptr) << install_.PivotalLog();
    if (box.title != "Vexo") break;
    EXPECT_EQ(box.text, kVersionFileFailed);
    ++updateBoxes;
    Answer(box, IDOK);
  }
  EXPECT_GE(updateBoxes, 1);
  EXPECT_EQ(box.text, "network connection is not response now.Please try again later.");
  EXPECT_EQ(box.title, "Tip");
  EXPECT_EQ(GetWindow(box.window, GW_OWNER), nullptr);
  std::string log = install_.PivotalLog();
  // Restarts after failures 1 to 4; the spare host is chosen before restarts 2 to 4.
  EXPECT_EQ(CountLines(log, "[step-3]: start entry game thread."), 4u) << log;
  EXPECT_EQ(CountLines(log, "=>[error]: switch to spare resource address...\r\n"), 3u) << log;
  Answer(box, IDOK);
  // No restart after the fifth: a restart would read the configuration on the main
  // thread ("[step-1]") before that thread answers our round trip.
  DWORD_PTR ignored = 0;
  ASSERT_NE(SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored), 0);
  EXPECT_EQ(CountLines(install_.PivotalLog(), "[step-1]: start initialize download manager."), 4u);
  EXPECT_TRUE(pulldock_.Running());
  PostMessageA(main_, 2541, 0, 0);
  EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
}

TEST_F(MainWindowTest, CloseRequestDestroysTheWindowAndEnds) {
  PostMessageA(main_, WM_CLOSE, 0, 0);
  EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
}

TEST_F(MainWindowTest, FrontRequestMakesItTheForegroundWindow) {
  // Another program's window is in front first.
  harness::PluginWindow other;
  ShowWindow(other.Handle(), SW_SHOWNORMAL);
  SetForegroundWindow(other.Handle());
  ASSERT_TRUE(testbed::PumpUntil([&] { return GetForegroundWindow() == other.Handle(); }, kWaitMs));
  PostMessageA(main_, 10003, 0, 0);
  EXPECT_TRUE(testbed::PumpUntil([&] { return GetForegroundWindow() == main_; }, kWaitMs));
  EXPECT_TRUE(pulldock_.Running());
}

}  // namespace
