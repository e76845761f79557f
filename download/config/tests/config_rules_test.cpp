#include "download/config/config_rules.h"

#include "common/install_layout.h"

#include "download/config/folder_identity.h"
#include "download/config/protected_files.h"

#include <gtest/gtest.h>

namespace vmr {
namespace {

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
    common::DataFolderInputs inputs{programDir, c.platform, c.game, c.oldEnvironment, "C:\\AppData"};
    std::string dataDir = common::DataFolderFor(inputs);
    Verdict verdict = FolderHolds(dataDir, programDir) ? kRefused
                      : DataFolderKindOf(dataDir, programDir) == DataFolderKind::kProgramFolder ? kProgram
                                                                                                : kOwn;
    EXPECT_EQ(verdict, c.verdict) << c.platform << "," << c.game << " -> " << dataDir;
  }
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

}  // namespace
}  // namespace vmr
