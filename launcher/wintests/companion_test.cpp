// The crash filter ends the companion's process (a real stand-in process), and only
// a window of exactly the companion's class and empty title counts as the companion.
#include <gtest/gtest.h>

#include <string>

#include "launcher/shell/companion.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/temp_folder.h"

namespace launcher {
namespace {

constexpr DWORD kWaitMs = 20000;

TEST(CompanionTest, CrashFilterEndsTheCompanionButNotLookAlikes) {
  // A look-alike in this process: same class, but with a title.
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "transparent";
  RegisterClassA(&windowClass);
  HWND lookAlike = CreateWindowExA(0, "transparent", "not the companion", WS_POPUP, 0, 0, 10, 10,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(lookAlike, nullptr);
  EXPECT_EQ(FindCompanionWindow(), nullptr);
  EXPECT_EQ(EndCompanionOnCrash(nullptr), EXCEPTION_EXECUTE_HANDLER);  // nothing to end

  testbed::TempFolder folder("zw-companion-");
  std::string log = folder.File("companion.log");
  harness::CompanionStandIn companion = harness::StartCompanion(log, "shown");
  ASSERT_NE(companion.window, nullptr);
  EXPECT_NE(FindCompanionWindow(), nullptr);

  EXPECT_EQ(EndCompanionOnCrash(nullptr), EXCEPTION_EXECUTE_HANDLER);
  EXPECT_EQ(companion.process.WaitExit(kWaitMs), 0);
  EXPECT_TRUE(IsWindow(lookAlike));
  DestroyWindow(lookAlike);
}

}  // namespace
}  // namespace launcher
