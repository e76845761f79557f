// The view switch over real windows of this process standing in for the skin, main
// and progress windows.
#include <gtest/gtest.h>

#include "launcher/shell/session.h"
#include "launcher/shell/view_switch.h"
#include "testbed/testkit/message_wait.h"

namespace launcher {
namespace {

class ViewSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ZwViewSwitchTest";
    RegisterClassA(&windowClass);
    for (HWND* window : {&session_.skinWindow, &session_.mainWindow, &session_.progressWindow}) {
      *window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 50, 50, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
      ASSERT_NE(*window, nullptr);
    }
    session_.progressView = false;
  }
  void TearDown() override {
    for (HWND* window : {&session_.skinWindow, &session_.mainWindow, &session_.progressWindow}) {
      DestroyWindow(*window);
      *window = nullptr;
    }
  }

  // Visibility of skin, main and progress window as "SMP" letters, '-' when hidden.
  std::string Visible() const {
    testbed::PumpFor(50);  // let posted restore commands run
    std::string state;
    state += IsWindowVisible(session_.skinWindow) ? 'S' : '-';
    state += IsWindowVisible(session_.mainWindow) ? 'M' : '-';
    state += IsWindowVisible(session_.progressWindow) ? 'P' : '-';
    return state;
  }

  void ShowOnly(const char* state) const {
    ShowWindow(session_.skinWindow, state[0] == 'S' ? SW_SHOWNA : SW_HIDE);
    ShowWindow(session_.mainWindow, state[1] == 'M' ? SW_SHOWNA : SW_HIDE);
    ShowWindow(session_.progressWindow, state[2] == 'P' ? SW_SHOWNA : SW_HIDE);
  }

  Session session_;
};

TEST_F(ViewSwitchTest, SwitchesBetweenLoginAndProgressViews) {
  struct Step {
    const char* before;
    bool progressViewBefore;
    int view;
    const char* after;
    bool progressViewAfter;
  } steps[] = {
      {"SMP", false, 0, "---", false},  // hide everything
      {"---", true, 0, "---", false},   // hiding forgets the progress view
      {"SM-", false, 2, "--P", true},   // the progress view
      {"---", true, 1, "--P", true},    // restore brings back the progress view
      {"--P", false, 1, "SM-", false},  // restore brings back the login page
      {"-M-", false, 7, "-M-", false},  // other views change nothing
  };
  for (const Step& step : steps) {
    ShowOnly(step.before);
    session_.progressView = step.progressViewBefore;
    ShowView(session_, step.view);
    EXPECT_EQ(Visible(), step.after) << "view " << step.view << " from " << step.before;
    EXPECT_EQ(session_.progressView, step.progressViewAfter) << "view " << step.view;
  }
}

TEST_F(ViewSwitchTest, MissingWindowsAreSkipped) {
  HWND skin = session_.skinWindow;
  session_.skinWindow = nullptr;  // no skin images: no skin window
  ShowOnly("-M-");
  ShowView(session_, 2);
  ShowView(session_, 1);
  session_.skinWindow = skin;
  EXPECT_EQ(Visible(), "--P");
}

}  // namespace
}  // namespace launcher
