#include "common/install_layout.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(InstallLayout, DataFolder) {
  struct Case {
    const char* current;
    const char* platform;
    const char* game;
    bool oldEnvironment;
    const char* expected;
  };
  const char* appData = "C:\\Users\\p\\AppData\\Roaming";
  const Case cases[] = {
      // started from the launcher folder: a sibling folder per game and platform
      {"C:\\Games\\Launcher", "web", "kvrq", false, "C:\\Games\\kvrq\\web"},
      {"C:\\Games\\Launcher", "qqgame", "kvrq", false,
       "C:\\Users\\p\\AppData\\Roaming\\tamix\\kvrq\\qqgame"},
      {"C:\\Games\\Launcher", "QQGame", "kvrq", false, "C:\\Games\\kvrq\\QQGame"},
      // the current directory already ends in the platform code
      {"D:\\kvrq\\web", "web", "kvrq", false, "D:\\kvrq\\web"},
      {"D:\\webgame\\web", "web", "kvrq", false, "D:\\webgame\\web"},
      {"D:\\x\\myweb", "web", "kvrq", false, "D:\\x\\myweb"},
      {"D:\\x\\qqgame", "qqgame", "kvrq", false, "D:\\x\\qqgame"},
      // an earlier occurrence in the last component spoils it, as does one in a parent
      {"D:\\x\\webweb", "web", "kvrq", false, "D:\\x\\kvrq\\web"},
      {"D:\\x\\web2", "web", "kvrq", false, "D:\\x\\kvrq\\web"},
      {"C:\\web\\Launcher", "web", "kvrq", false, "C:\\web\\kvrq\\web"},
      // old environment: the current directory
      {"C:\\Games\\Launcher", "web", "kvrq", true, "C:\\Games\\Launcher"},
      // drive roots and short paths are their own parent; one backslash between parts
      {"C:\\", "web", "kvrq", false, "C:\\kvrq\\web"},
      {"C:\\Games", "web", "kvrq", false, "C:\\kvrq\\web"},
      {"C:\\a\\b\\c", "web", "kvrq", false, "C:\\a\\b\\kvrq\\web"},
      // empty parts: start-up refuses them before any folder is used
      {"C:\\Games\\Launcher", "launcher", "", false, "C:\\Games\\launcher"},
      {"C:\\Games\\Launcher", "", "kvrq", false, "C:\\Games\\kvrq\\"},
  };
  for (const Case& c : cases) {
    DataFolderInputs inputs{c.current, c.platform, c.game, c.oldEnvironment, appData};
    EXPECT_EQ(DataFolderFor(inputs), c.expected) << c.current << " " << c.platform;
  }
}

TEST(InstallLayout, ParentNeverShorterThanThreeCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Games\\Launcher", "C:\\Games"}, {"C:\\Games", "C:\\"}, {"C:\\", "C:\\"},
      {"C:", "C:"}, {"C:\\Games\\", "C:\\Games"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParentFolderOf(c.first), c.second) << c.first;
}

TEST(InstallLayout, NamesAndSections) {
  EXPECT_EQ(ServedName("Data\\ui.pak", "kvrq", 3), "Data\\ui.pak.kvrq.3.txf");
  EXPECT_EQ(ServedName("DownloadCfg\\SrvResource.txt", "kvrq", 12),
            "DownloadCfg\\SrvResource.txt.kvrq.12.txf");
  EXPECT_EQ(GameSectionName("qqgame", "kvrq"), "qqgame_kvrq");
  EXPECT_EQ(GameSectionName("", "kvrq"), "Default");
  EXPECT_EQ(GameSectionName("web", ""), "Default");
  EXPECT_EQ(FreshLauncherPath("."), ".\\DownloadTemp\\Pulldock.exe");
  EXPECT_EQ(FreshLauncherPath("C:\\Program Files\\Launcher"),
            "C:\\Program Files\\Launcher\\DownloadTemp\\Pulldock.exe");
}

}  // namespace
}  // namespace common
