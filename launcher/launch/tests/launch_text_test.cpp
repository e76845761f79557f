#include "launcher/launch/launch_text.h"

#include <gtest/gtest.h>

namespace {

struct FolderCase {
  const char* platform;
  const char* game;
  const char* currentDir;
  const char* expected;
};

TEST(GameFolder, FollowsPlatformAndCurrentDirectory) {
  const FolderCase cases[] = {
      // Sibling folder game\platform next to the launcher folder.
      {"qzone", "kvrq", "C:\\Games\\Launcher", "C:\\Games\\kvrq\\qzone"},
      // Already inside the platform folder: the folder itself.
      {"qzone", "kvrq", "C:\\Games\\kvrq\\qzone", "C:\\Games\\kvrq\\qzone"},
      // Platform text in an earlier component does not count.
      {"web", "kvrq", "C:\\web\\Launcher", "C:\\web\\kvrq\\web"},
      // Last component contains the platform, but not at its end.
      {"web", "kvrq", "C:\\Games\\webstart", "C:\\Games\\kvrq\\web"},
      // A drive root keeps its three characters; the engine stores the game there.
      {"web", "kvrq", "C:\\Launcher", "C:\\kvrq\\web"},
      // Hall platform: the application-data folder.
      {"qqgame", "kvrq", "C:\\Games\\Launcher", "C:\\AppData\\tamix\\kvrq\\qqgame"},
      {"qqgame", "kvrq", "C:\\Games\\qqgame", "C:\\Games\\qqgame"},
      // No platform: no folder.
      {"", "kvrq", "C:\\Games\\Launcher", ""},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(c.expected, launcher::GameFolderFor(c.platform, c.game, c.currentDir, "C:\\AppData"))
        << c.platform << " from " << c.currentDir;
  }
}

TEST(GameFolder, IsCutToItsBuffer) {
  std::string longDir = "C:\\" + std::string(700, 'x') + "\\web";
  EXPECT_EQ(launcher::kGameFolderSize - 1, launcher::GameFolderFor("web", "kvrq", longDir.c_str(), "").size());
}

TEST(GameArguments, HostedStandaloneAndEmpty) {
  EXPECT_EQ("A 8000 4242 1 qzone", launcher::GameArguments("A 8000", 4242, 1, "qzone"));
  EXPECT_EQ("#x 1 acc 0 pid=web 0 2 web", launcher::GameArguments("#x 1 acc 0 pid=web", 0, 2, "web"));
  // A handle with the top bit set travels as a negative decimal number.
  EXPECT_EQ("A 1 -2 1 web", launcher::GameArguments("A 1", -2, 1, "web"));
  EXPECT_EQ("", launcher::GameArguments("", 4242, 1, "web"));
}

TEST(HallHandOff, PrefixesTheMainWindowAndIsBounded) {
  EXPECT_EQ("pulldockhandle=1234;pid=qqgame,game=kvrq",
            launcher::HallHandOffText(1234, "pid=qqgame,game=kvrq"));
  std::string longText(600, 'p');
  EXPECT_EQ(launcher::kHandOffTextSize - 1, launcher::HallHandOffText(1, longText.c_str()).size());
}

TEST(SelfUpdateArguments, BarsReplaceBlanksInPathsOnly) {
  EXPECT_EQ("77 C:\\My|Games\\DownloadTemp\\Pulldock.exe C:\\My|Games\\Pulldock.exe 1 pid=web game=kvrq",
            launcher::SelfUpdateArguments(77, "C:\\My Games", true, "pid=web game=kvrq"));
  EXPECT_EQ("5 C:\\G\\DownloadTemp\\Pulldock.exe C:\\G\\Pulldock.exe 0 A 8000 x 42",
            launcher::SelfUpdateArguments(5, "C:\\G", false, "A 8000 x 42"));
}

TEST(NavigatorList, LinesWithoutBreaksAndBounded) {
  std::string text = "ORVANE.EXE\r\nOrvdump.exe\n\n" + std::string(200, 'n') + "\nlast.exe";
  std::vector<std::string> names = launcher::ParseNavigatorList(text);
  ASSERT_EQ(4u, names.size());
  EXPECT_EQ("ORVANE.EXE", names[0]);
  EXPECT_EQ("Orvdump.exe", names[1]);
  EXPECT_EQ(launcher::kNavigatorLineMax, names[2].size());
  EXPECT_EQ("last.exe", names[3]);
  EXPECT_TRUE(launcher::ParseNavigatorList("").empty());
}

TEST(NavigatorList, NamesMatchIgnoringCase) {
  EXPECT_TRUE(launcher::SameProcessName("Orvane.exe", "ORVANE.EXE"));
  EXPECT_FALSE(launcher::SameProcessName("Orvane.exe", "Orvane.ex"));
  EXPECT_FALSE(launcher::SameProcessName("Orvane.exe", nullptr));
}

}  // namespace
