// The login page's IntoGame command: both forms, the hall hand-off, what each form
// leaves alone.
#include "launcher/core/start_params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace launcher {
namespace {

// Start parameters as a channel start left them, before the page calls IntoGame.
StartParams BeforeIntoGame() {
  StartParams params;
  ResetStartParams(params);
  snprintf(params.platform, sizeof params.platform, "oldpid");
  snprintf(params.gameName, sizeof params.gameName, "oldgame");
  snprintf(params.sessionId, sizeof params.sessionId, "oldsid");
  snprintf(params.accountName, sizeof params.accountName, "oldacc");
  params.testEnv = 5;
  return params;
}

struct IntoGameCase {
  const char* command;
  int32_t mainWindow;
  const char* gameCommand;
  const char* platform;
  const char* gameName;
  const char* sessionId;
  const char* accountName;
  int32_t testEnv;
};

class IntoGameTest : public ::testing::TestWithParam<IntoGameCase> {};

TEST_P(IntoGameTest, AppliesTheCommand) {
  const IntoGameCase& c = GetParam();
  StartParams params = BeforeIntoGame();
  ApplyIntoGameCommand(c.command, c.mainWindow, params);
  EXPECT_STREQ(params.gameCommand, c.gameCommand);
  EXPECT_STREQ(params.platform, c.platform);
  EXPECT_STREQ(params.gameName, c.gameName);
  EXPECT_STREQ(params.sessionId, c.sessionId);
  EXPECT_STREQ(params.accountName, c.accountName);
  EXPECT_EQ(params.testEnv, c.testEnv);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntoGameTest,
    ::testing::Values(
        // hall platform: the game learns the launcher's main window
        IntoGameCase{"#A 8000 acc 1 pid=qqgame,sid=s1,game=kvrq 0", 4242,
                     "#A 8000 acc 1 pulldockhandle=4242;pid=qqgame,sid=s1,game=kvrq", "qqgame",
                     "kvrq", "s1", "acc", 1},
        IntoGameCase{"#A 8000 acc 1 pid=qqgame,game=g 0", -2,
                     "#A 8000 acc 1 pulldockhandle=-2;pid=qqgame,game=g", "qqgame", "g", "", "acc", 1},
        IntoGameCase{"#A 8000 acc 0 pid=qzone,sid=s2,game=kvrq 7", 4242,
                     "#A 8000 acc 0 pid=qzone,sid=s2,game=kvrq", "qzone", "kvrq", "s2", "acc", 0},
        // '#' form: keys come from the parameter text only, and are read even when absent
        IntoGameCase{"#A 1 acc 0 x=1,pid=p,game=g pid=q", 1, "#A 1 acc 0 x=1,pid=p,game=g", "p", "g", "",
                     "acc", 0},
        // plain form: both keys or neither; the '#' fields stay
        IntoGameCase{"A 8000 0 pid=x,game=y", 1, "A 8000", "x", "y", "oldsid", "oldacc", 5},
        IntoGameCase{"A 8000 0 pid=x", 1, "A 8000", "oldpid", "oldgame", "oldsid", "oldacc", 5},
        IntoGameCase{"A 8000 0 game=y", 1, "A 8000", "oldpid", "oldgame", "oldsid", "oldacc", 5},
        IntoGameCase{"A 1 0 pid=abcdefghijklmnopqrst,game=g", 1, "A 1", "abcdefghijklmno", "g",
                     "oldsid", "oldacc", 5},
        IntoGameCase{"pid=qqgame game=g", 1, "pid=qqgame 0", "qqgame", "g", "oldsid", "oldacc", 5},
        IntoGameCase{"", 1, " 0", "oldpid", "oldgame", "oldsid", "oldacc", 5}));

TEST(IntoGameTest, LongPartsAreCutToTheirFields) {
  std::string word(200, 'w');
  std::string parameterText = "pid=qqgame,game=kvrq," + std::string(600, 'x');
  std::string command = "#" + word + " 7 " + std::string(40, 'a') + " 2 " + parameterText + " 9";
  StartParams params = BeforeIntoGame();
  ApplyIntoGameCommand(command.c_str(), 123456, params);
  EXPECT_EQ(std::string(params.accountName), std::string(31, 'a'));
  EXPECT_EQ(params.testEnv, 2);
  EXPECT_STREQ(params.platform, "qqgame");
  // parameter text cut to 511, the hand-off text to 511, the whole command to 511
  std::string handOff = ("pulldockhandle=123456;" + parameterText.substr(0, 511)).substr(0, 511);
  std::string expected = "#" + word.substr(0, 126) + " 7 " + std::string(31, 'a') + " 2 " + handOff;
  EXPECT_EQ(std::string(params.gameCommand), expected.substr(0, 511));
}

// pid and game name the data folder: a command whose values would be empty where they
// apply, or hold more than folder characters in the text actually read, changes
// nothing and leaves no folder names, so no download can start from it.
TEST(IntoGameTest, RefusedCommandsLeaveNoFolderNames) {
  struct Case {
    const char* command;
    const char* fault;
  } const cases[] = {
      {"#A 8000 acc 1 pid=qqgame 0", "game"},  // '#' form: both are always read
      {"#A 1 acc 0 x=1 pid=p", "pid"},         // outside the parameter text
      {"#A", "pid"},
      {"#A 1 acc 0 game=,pid=launcher", "game"},
      {"#A 1 acc 0 pid=q,game=k.x", "game"},
      // the whole text holds safe values, the parameter text read does not
      {"#A 1 pid=web 0 x,pid=..\\evil,game=k", "pid"},
      {"A 8000 0 pid=,game=y", "pid"},
      {"x 1 game=,pid=launcher", "game"},
      {"A 8000 0 pid=..\\x", "pid"},  // refused even when it alone would not apply
      {"A 8000 0 pid=web,game=kv/rq", "game"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(IntoGameFolderFault(c.command), c.fault) << c.command;
    StartParams params = BeforeIntoGame();
    EXPECT_FALSE(ApplyIntoGameCommand(c.command, 1, params)) << c.command;
    EXPECT_STREQ(params.platform, "") << c.command;
    EXPECT_STREQ(params.gameName, "") << c.command;
    EXPECT_STREQ(params.gameCommand, "") << c.command;
    EXPECT_STREQ(params.accountName, "oldacc") << c.command;
  }
  for (const char* accepted : {"A 8000 0 pid=x", "A 8000 0 pid=web,game=kvrq", "#A 1 acc 0 pid=q,game=k"}) {
    EXPECT_EQ(IntoGameFolderFault(accepted), nullptr) << accepted;
  }
}

}  // namespace
}  // namespace launcher
