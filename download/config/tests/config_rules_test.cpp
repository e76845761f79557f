#include "download/config/config_rules.h"

#include "download/config/folder_identity.h"
#include "download/config/protected_files.h"

#include <gtest/gtest.h>

namespace vmr {
namespace {

TEST(DataDirTest, Rules) {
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
      // the current directory already ends in the platform code
      {"D:\\kvrq\\web", "web", "kvrq", false, "D:\\kvrq\\web"},
      {"D:\\webgame\\web", "web", "kvrq", false, "D:\\webgame\\web"},
      {"D:\\x\\myweb", "web", "kvrq", false, "D:\\x\\myweb"},
      {"D:\\x\\qqgame", "qqgame", "kvrq", false, "D:\\x\\qqgame"},
      // an earlier occurrence in the last component spoils it
      {"D:\\x\\webweb", "web", "kvrq", false, "D:\\x\\kvrq\\web"},
      {"D:\\x\\web2", "web", "kvrq", false, "D:\\x\\kvrq\\web"},
      // old environment: the current directory
      {"C:\\Games\\Launcher", "web", "kvrq", true, "C:\\Games\\Launcher"},
      // drive roots and short paths are their own parent
      {"C:\\", "web", "kvrq", false, "C:\\kvrq\\web"},
      {"C:\\Games", "web", "kvrq", false, "C:\\kvrq\\web"},
      {"C:\\a\\b\\c", "web", "kvrq", false, "C:\\a\\b\\kvrq\\web"},
  };
  for (const Case& c : cases) {
    DataDirInputs inputs{c.current, c.platform, c.game, c.oldEnvironment, appData};
    EXPECT_EQ(DataDirFor(inputs), c.expected) << c.current << " " << c.platform;
  }
}

// What the page's pid and game make of the launcher folder C:\Games\Launcher: the
// data folder is the program folder only when the folder is named after the platform
// as written (its intended layout, where the program folder's protections apply), and
// a folder above the program folder is refused before any update.
TEST(DataDirTest, ThePageCannotPutTheDataFolderOverTheInstallation) {
  enum Verdict { kOwn, kProgram, kRefused };
  struct Case {
    const char* platform;
    const char* game;
    bool oldEnvironment;
    Verdict verdict;
  };
  const Case cases[] = {
      {"web", "kvrq", false, kOwn},
      {"launcher", "kvrq", false, kOwn},   // C:\Games\kvrq\launcher
      {"LAUNCHER", "kvrq", false, kOwn},
      {"Launcher", "kvrq", false, kProgram},  // the folder is named after this platform
      {"her", "kvrq", false, kProgram},
      {"web", "kvrq", true, kProgram},     // the old environment keeps its data here
      {"launcher", "", false, kProgram},   // C:\Games\launcher: start-up refuses the empty game
      {"", "", false, kRefused},           // C:\Games\ holds the installation
      {"", "Launcher", false, kProgram},   // C:\Games\Launcher\ (a refused empty pid)
  };
  const std::string programDir = "C:\\Games\\Launcher";
  for (const Case& c : cases) {
    DataDirInputs inputs{programDir, c.platform, c.game, c.oldEnvironment, "C:\\AppData"};
    std::string dataDir = DataDirFor(inputs);
    Verdict verdict = FolderHolds(dataDir, programDir) ? kRefused
                      : DataFolderKindOf(dataDir, programDir) == DataFolderKind::kProgramFolder ? kProgram
                                                                                                : kOwn;
    EXPECT_EQ(verdict, c.verdict) << c.platform << "," << c.game << " -> " << dataDir;
  }
}

TEST(DataDirTest, ParentNeverShorterThanThreeCharacters) {
  EXPECT_EQ(ParentDirectory("C:\\Games\\Launcher"), "C:\\Games");
  EXPECT_EQ(ParentDirectory("C:\\Games"), "C:\\");
  EXPECT_EQ(ParentDirectory("C:\\"), "C:\\");
  EXPECT_EQ(ParentDirectory("C:"), "C:");
}

TEST(LanderDirTest, Source) {
  struct Case {
    const char* current;
    const char* platform;
    const char* game;
    bool oldEnvironment;
    LanderDirSource expected;
  };
  const Case cases[] = {
      {"C:\\Games\\Launcher", "web", "kvrq", false, LanderDirSource::kCurrentDir},
      {"C:\\Games\\kvrq\\web", "web", "kvrq", false, LanderDirSource::kConfigLanderDir},
      {"C:\\Games\\kvrq\\web", "web", "kvrq", true, LanderDirSource::kCurrentDir},
      {"C:\\Games\\Launcher", "", "kvrq", false, LanderDirSource::kNotWritten},
      {"C:\\Games\\kvrq", "", "kvrq", false, LanderDirSource::kNotWritten},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLanderDir(c.current, c.platform, c.game, c.oldEnvironment), c.expected)
        << c.current << " " << c.platform;
  }
}

TEST(GameSectionTest, Name) {
  EXPECT_EQ(GameSectionName("qqgame", "kvrq"), "qqgame_kvrq");
  EXPECT_EQ(GameSectionName("", "kvrq"), "Default");
  EXPECT_EQ(GameSectionName("web", ""), "Default");
}

}  // namespace
}  // namespace vmr
