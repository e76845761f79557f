#include "download/config/protected_files.h"

#include <gtest/gtest.h>

namespace vmr {
namespace {

constexpr ProtectedKind kFree = ProtectedKind::kNone;
constexpr ProtectedKind kProgram = ProtectedKind::kProgramOrLibrary;
constexpr ProtectedKind kSettings = ProtectedKind::kInstallationSettings;
constexpr ProtectedKind kState = ProtectedKind::kEngineState;

TEST(ProtectedFilesTest, ResourceEntries) {
  struct Case {
    const char* path;
    ProtectedKind inProgramFolder;  // the data folder is the program folder
    ProtectedKind inOwnFolder;      // the data folder lies apart
  };
  const Case cases[] = {
      // the installation's programs and libraries, directly in the program folder
      {"Pulldock.exe", kProgram, kFree},
      {"version.dll", kProgram, kFree},
      {"MSZarnGameWebPlugin_X64.dll", kProgram, kFree},
      // the game's own program of the old layout is delivered there
      {"Orvane.exe", kFree, kFree},
      // ... in any spelling Windows opens as the same file
      {"PULLDOCK.EXE", kProgram, kFree},
      {"Pulldock.exe.", kProgram, kFree},
      {"Pulldock.exe . .", kProgram, kFree},
      {"version.dll::$DATA", kProgram, kFree},
      {".\\Pulldock.exe", kProgram, kFree},
      {"./version.dll", kProgram, kFree},
      {"Data\\..\\version.dll", kProgram, kFree},
      {"PULLDO~1.EXE", kProgram, kFree},
      // programs and libraries in subfolders are game files
      {"bin\\Orvane.exe", kFree, kFree},
      {"Data\\sound.dll", kFree, kFree},
      {"DownloadTemp\\Pulldock.exe", kFree, kFree},  // the self-update's hand-off file
      {"Pulldock.exe.txt", kFree, kFree},
      {"dll", kFree, kFree},
      // the installation's settings
      {"settings.ini", kSettings, kFree},
      {"Server.INI", kSettings, kFree},
      {"server.ini:x", kSettings, kFree},
      {"Data\\server.ini", kFree, kFree},
      // the engine's own state, in every layout
      {"version.cfg", kState, kState},
      {"config.ini", kState, kState},
      {"CONFIG.INI.", kState, kState},
      {"DownloadCfg\\SrvResource.txt", kState, kState},
      {"downloadcfg/ClientResource.cfg", kState, kState},
      {"DownloadCfg\\version.cfg", kState, kState},
      {"DownloadCfg.\\EntryResourceCfg.txt", kState, kState},
      {"DOWNLO~1\\SRVRES~1.TXT", kState, kState},
      {"Data\\version.cfg", kFree, kFree},
      {"Data\\DownloadCfg\\x.txt", kFree, kFree},
      // the engine's own files beside a target (temporary files, kept parts' records), in
      // any folder and any spelling: the engine sweeps or rewrites them
      {"~zw%0000abcd.part", kState, kState},
      {"Data\\Maps\\~ZW%0000ABCD.PART", kState, kState},
      {"Data\\~zw%0000abcd.part. ", kState, kState},
      {"Data\\~zw%0000abcd.part:x", kState, kState},
      {"Data\\~zw%0000abc.part", kState, kState},
      {"Data\\~zw%0000abcd.part.keep", kState, kState},
      {"Data\\~zw0000abcd.part", kFree, kFree},  // the earlier name: a publishable one
      // ordinary resources
      {"Data\\map01.dat", kFree, kFree},
      {"readme.txt", kFree, kFree},
      {"ui\\skin~a.png", kFree, kFree},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inProgramFolder,
              ProtectedFileKind(c.path, DataFolderKind::kProgramFolder, UpdatePhase::kResources))
        << c.path << " in the program folder";
    EXPECT_EQ(c.inOwnFolder,
              ProtectedFileKind(c.path, DataFolderKind::kOwnFolder, UpdatePhase::kResources))
        << c.path << " in a data folder of its own";
  }
}

TEST(ProtectedFilesTest, CatalogPhaseMayWriteTheEngineStateButNeverTheInstallation) {
  for (const char* path : {"DownloadCfg\\SrvResource.txt", "DownloadCfg\\EntryResourceCfg.cfg",
                           "DownloadCfg\\version.cfg"}) {
    EXPECT_FALSE(IsProtectedFile(path, DataFolderKind::kProgramFolder, UpdatePhase::kCatalogs)) << path;
    EXPECT_FALSE(IsProtectedFile(path, DataFolderKind::kOwnFolder, UpdatePhase::kCatalogs)) << path;
  }
  EXPECT_EQ(kProgram, ProtectedFileKind("Pulldock.exe", DataFolderKind::kProgramFolder,
                                        UpdatePhase::kCatalogs));
  EXPECT_EQ(kSettings, ProtectedFileKind("server.ini", DataFolderKind::kProgramFolder,
                                         UpdatePhase::kCatalogs));
}

// Every spelling Windows resolves to the program folder is the program folder, so
// its protections hold however the data folder was written.
TEST(ProtectedFilesTest, DataFolderKindComparesFoldersNotTexts) {
  struct Case {
    const char* dataDir;
    const char* programDir;
    DataFolderKind expected;
  } const cases[] = {
      {"C:\\Games\\Launcher", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"C:\\Games\\Launcher\\", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"D:\\x\\qqgame", "D:\\x\\qqgame", DataFolderKind::kProgramFolder},
      {"C:\\Games\\launcher", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"c:\\GAMES\\LAUNCHER", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"C:/Games/Launcher/", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"C:\\Games\\\\.\\Launcher\\.", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"C:\\Games\\kvrq\\..\\Launcher", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"C:\\Games\\Launcher.. ", "C:\\Games\\Launcher", DataFolderKind::kProgramFolder},
      {"C:\\Games\\kvrq\\web", "C:\\Games\\Launcher", DataFolderKind::kOwnFolder},
      {"C:\\Games\\Launcher2", "C:\\Games\\Launcher", DataFolderKind::kOwnFolder},
      {"C:\\Games\\Launcher\\web", "C:\\Games\\Launcher", DataFolderKind::kOwnFolder},
      {"C:\\Games", "C:\\Games\\Launcher", DataFolderKind::kOwnFolder},
      {"", "C:\\Games\\Launcher", DataFolderKind::kOwnFolder},
      {"C:\\Games\\Launcher", "", DataFolderKind::kOwnFolder},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, DataFolderKindOf(c.dataDir, c.programDir)) << c.dataDir;
  }
}

}  // namespace
}  // namespace vmr
