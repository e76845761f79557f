// The view switch over real windows of this process standing in for the skin, main
// and progress windows.
#include <gtest/gtest.h>

#include "launcher/shell/shell_state.h"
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
    for (HWND* window : {&g_skinWindow, &g_mainWindow, &g_progressWindow}) {
      *window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 50, 50, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
      ASSERT_NE(*window, nullptr);
    }
    g_progressView = false;
  }
  void TearDown() override {
    for (HWND* window : {&g_skinWindow, &g_mainWindow, &g_progressWindow}) {
      DestroyWindow(*window);
      *window = nullptr;
    }
  }

  // Visibility of skin, main and progress window as "SMP" letters, '-' when hidden.
  static std::string Visible() {
    testbed::PumpFor(50);  // let posted restore commands run
    std::string state;
    state += IsWindowVisible(g_skinWindow) ? 'S' : '-';
    state += IsWindowVisible(g_mainWindow) ? 'M' : '-';
    state += IsWindowVisible(g_progressWindow) ? 'P' : '-';
    return state;
  }

  static void ShowOnly(const char* state) {
    ShowWindow(g_skinWindow, state[0] == 'S' ? SW_SHOWNA : SW_HIDE);
    ShowWindow(g_mainWindow, state[1] == 'M' ? SW_SHOWNA : SW_HIDE);
    ShowWindow(g_progressWindow, state[2] == 'P' ? SW_SHOWNA : SW_HIDE);
  }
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
    g_progressView = step.progressViewBefore;
    ShowView(step.view);
    EXPECT_EQ(Visible(), step.after) << "view " << step.view << " from " << step.before;
    EXPECT_EQ(g_progressView, step.progressViewAfter) << "view " << step.view;
  }
}

TEST_F(ViewSwitchTest, MissingWindowsAreSkipped) {
  HWND skin = g_skinWindow;
  g_skinWindow = nullptr;  // no skin images: no skin window
  ShowOnly("-M-");
  ShowView(2);
  ShowView(1);
  g_skinWindow = skin;
  EXPECT_EQ(Visible(), "--P");
}

}  // namespace
}  // namespace launcher
