// The game stand-in keeps the game client's contract that other tests rely on:
// embedding in the host window, registration, and a log of what reaches it.
#include <gtest/gtest.h>

#include <string>

#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/temp_folder.h"

namespace {

constexpr DWORD kWaitMs = 20000;

class GameStandInTest : public ::testing::Test {
 protected:
  // The game opens its log at startup from this variable, so it has to be set before Start.
  void SetUp() override { SetEnvironmentVariableA("ZW_GAME_LOG", log_.c_str()); }
  void TearDown() override { SetEnvironmentVariableA("ZW_GAME_LOG", nullptr); }

  testbed::Process Start(const std::string& arguments) {
    return harness::StartAsUser(harness::BinaryDir() + "\\testbed\\game\\Orvane.exe", arguments, "");
  }

  // Must be declared before log_, whose initializer uses it.
  testbed::TempFolder folder_{"zw-game-"};
  std::string log_ = folder_.File("game.log");
};

struct HostedForm {
  const char* name;
  const char* before;  // tokens before the host window
  const char* after;   // tokens after it
};

class GameStandInHostedTest : public GameStandInTest,
                              public ::testing::WithParamInterface<HostedForm> {};

TEST_P(GameStandInHostedTest, EmbedsRegistersAndLogsForwardedInput) {
  harness::PluginWindow plugin;
  std::string arguments =
      std::string(GetParam().before) + " " + plugin.HandleText() + " " + GetParam().after;
  testbed::Process game = Start(arguments);
  ASSERT_TRUE(game.Started());
  // The game sends this message after reparenting its window, so the parent check below needs no
  // further wait.
  ASSERT_TRUE(plugin.WaitFor(2531, kWaitMs)) << "no WM_HOST_SET_GAME";
  HWND window = reinterpret_cast<HWND>(plugin.First(2531)->wParam);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  EXPECT_STREQ(className, "Zarnrealm");
  EXPECT_EQ(GetAncestor(window, GA_PARENT), plugin.Handle());

  // The lParam values 1 to 4 are arbitrary markers that show up in the log lines.
  PostMessageA(window, WM_KEYDOWN, 0x41, 1);
  PostMessageA(window, WM_KEYUP, 0x41, 2);
  // MAKEWPARAM(0, 120) puts 120 in the high word: 120 * 65536 = 7864320, the number expected in
  // the log.
  SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 3);
  PostMessageA(window, 2533, 0x4e2d, 4);
  SendMessageA(window, 2536, 800, 600);
  // Posted last, so it queues behind the posted key and character messages and they are logged
  // before the game quits.
  PostMessageA(window, WM_DESTROY, 0, 0);
  EXPECT_EQ(game.WaitExit(kWaitMs), 0);

  // Read only after the exit, when no more lines can be added.
  std::string lines = testbed::ReadWholeFile(log_);
  EXPECT_EQ(lines.find("cmdline "), 0u) << lines;
  EXPECT_NE(lines.find(arguments), std::string::npos) << lines;
  // Sent messages overtake posted ones: look for each line, not for their order.
  for (const char* line : {"keydown 65 1\n", "keyup 65 2\n", "wheel 7864320 3\n",
                           "imechar 20013 4\n", "resize 800 600\n", "destroy\n"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << " missing in\n" << lines;
  }
  // Both lines come from startup, before the game's message loop runs, so they can be matched as
  // neighbours.
  EXPECT_NE(lines.find("host " + plugin.HandleText() + " mode 1\nregistered " + plugin.HandleText()),
            std::string::npos)
      << lines;
}

// The game reads from the end. In "1 qzone" the last token is no number, so the host is third from
// the end; with "1" alone the last two tokens are numbers and the host is second from the end.
// HashCommand shows that the tokens in front do not matter.
INSTANTIATE_TEST_SUITE_P(
    Forms, GameStandInHostedTest,
    ::testing::Values(HostedForm{"Launcher", "A 8000", "1 qzone"},
                      HostedForm{"HashCommand", "#w 8000 acc 0 pid=qzone,game=kvrq", "1 qzone"},
                      HostedForm{"ActiveXNoPlatform", "A 8000", "1"}),
    [](const ::testing::TestParamInfo<HostedForm>& info) { return info.param.name; });

// Here "0 2 qzone" gives host 0 and mode 2, and a zero host skips embedding.
TEST_F(GameStandInTest, StandaloneStartShowsATopLevelWindow) {
  testbed::Process game = Start("A 8000 0 2 qzone");
  ASSERT_TRUE(game.Started());
  HWND window = testbed::WaitForWindow("Zarnrealm", "Zarnrealm", kWaitMs);
  ASSERT_NE(window, nullptr);
  // The window exists a moment before the stand-in shows it.
  EXPECT_TRUE(testbed::PumpUntil([window] { return IsWindowVisible(window) != FALSE; }, kWaitMs));
  // The game leaves WM_CLOSE to the default procedure, which destroys the window; its WM_DESTROY
  // handler then ends the loop with code 0.
  PostMessageA(window, WM_CLOSE, 0, 0);  // how the update flow closes a running game
  EXPECT_EQ(game.WaitExit(kWaitMs), 0);
  EXPECT_NE(testbed::ReadWholeFile(log_).find("host 0 mode 2\n"), std::string::npos);
}

}  // namespace
