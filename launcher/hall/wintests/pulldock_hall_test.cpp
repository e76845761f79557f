// Pulldock.exe with the game hall's stand-ins, started as a shortcut or the hall
// starts it: the shortcut start through the registry, the connection through the
// hall's library (accepted, refused, missing), the hall's requests before the game
// starts, and the end notice on 2541.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/hall/wintests/hall_standins.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"

namespace {

using hall_test::kWaitMs;
using harness::InstallFolder;
using testbed::Process;

const char kHallKey[] = "SOFTWARE\\TENCENT\\QQGame\\SYS";
const char kHallIni[] =
    "[qqgame_kvrq]\r\nvd_host=http://127.0.0.1/login\r\nexe_file=Orvane.exe\r\n";
const char kHallCommand[] = "ID=o Key=k PROCPARA=para-1";

std::string TempFolder(const char* name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  std::string folder = std::string(temp) + name;
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// The hall's registry entry in one registry view of this Wine prefix.
void WriteHallFolder(REGSAM view, const char* folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHallKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (folder) {
    RegSetValueExA(key, "HallDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   static_cast<DWORD>(strlen(folder) + 1));
  }
  RegCloseKey(key);
}

void DeleteHallKey(REGSAM view) {
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kHallKey, view, 0);
}

std::string WithoutTrailingBackslash(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// --- Shortcut start --------------------------------------------------------------

class HallShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteHallKey(KEY_WOW64_32KEY);
    DeleteHallKey(KEY_WOW64_64KEY);
    // A hall program in each registry view's folder: only the 32-bit one may start.
    hall32_ = TempFolder("zw-hall-32") + "\\";
    hall64_ = TempFolder("zw-hall-64") + "\\";
    for (const std::string& folder : {hall32_, hall64_}) {
      ASSERT_TRUE(CopyFileA(hall_test::ProgramStandIn().c_str(), (folder + "QQGame.exe").c_str(),
                            FALSE));
    }
    testbed::WriteWholeFile(install_.File("settings.ini"), "[Hall]\r\nAppId=1105\r\n");
    install_.WriteServerIni(kHallIni);
    programLog_ = install_.File("hall-program.log");
    SetEnvironmentVariableA("ZW_HALL_PROGRAM_LOG", programLog_.c_str());
  }
  void TearDown() override {
    DeleteHallKey(KEY_WOW64_32KEY);
    DeleteHallKey(KEY_WOW64_64KEY);
    SetEnvironmentVariableA("ZW_HALL_PROGRAM_LOG", nullptr);
  }

  std::string hall32_, hall64_, programLog_;
  InstallFolder install_;
};

TEST_F(HallShortcutTest, OpensTheGameInTheHallOfThe32BitViewInEitherMode) {
  WriteHallFolder(KEY_WOW64_32KEY, hall32_.c_str());
  WriteHallFolder(KEY_WOW64_64KEY, hall64_.c_str());

  Process asUser = harness::StartAsUser(install_.Pulldock(), "-QQGameShortCut", install_.Path());
  ASSERT_TRUE(asUser.Started());
  EXPECT_EQ(asUser.WaitExit(kWaitMs), 0);
  Process asPlugin = harness::StartAsPlugin(install_.Pulldock(), "-QQGameShortCut");
  ASSERT_TRUE(asPlugin.Started());
  EXPECT_EQ(asPlugin.WaitExit(kWaitMs), 0);

  std::vector<std::string> lines;
  ASSERT_TRUE(testbed::PumpUntil(
      [&] { return (lines = hall_test::ReadLines(programLog_)).size() >= 4; }, kWaitMs));
  testbed::PumpFor(500);  // a third start would show up now
  lines = hall_test::ReadLines(programLog_);
  ASSERT_EQ(lines.size(), 4u);
  for (size_t at = 0; at < lines.size(); at += 2) {
    EXPECT_EQ(lines[at], "args qqgameprotocol:///ENTERAPP APPID:1105");
    ASSERT_EQ(lines[at + 1].compare(0, 4, "cwd "), 0) << lines[at + 1];
    EXPECT_EQ(WithoutTrailingBackslash(lines[at + 1].substr(4)), WithoutTrailingBackslash(hall32_));
  }
  EXPECT_EQ(install_.PivotalLog(), "");
}

TEST_F(HallShortcutTest, StartsNothingWhenTheHallCannotBeFound) {
  struct Case {
    const char* name;
    bool key;
    std::string folder;  // empty: no value
  } cases[] = {
      {"no key", false, ""},
      {"no value", true, ""},
      // The folder name runs on into "QQGame.exe": no such program.
      {"folder without trailing backslash", true, WithoutTrailingBackslash(hall32_)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteHallKey(KEY_WOW64_32KEY);
    if (c.key) WriteHallFolder(KEY_WOW64_32KEY, c.folder.empty() ? nullptr : c.folder.c_str());
    Process pulldock = harness::StartAsUser(install_.Pulldock(), "-QQGameShortCut", install_.Path());
    ASSERT_TRUE(pulldock.Started());
    EXPECT_EQ(pulldock.WaitExit(kWaitMs), 0);
    testbed::PumpFor(1500);  // a started hall program would have written by now
    EXPECT_FALSE(testbed::PathExists(programLog_));
    EXPECT_EQ(testbed::FindProcessWindow(pulldock.Id(), "VexmarVD"), nullptr);
  }
}

// --- Connection and requests -----------------------------------------------------

class HallConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.WriteServerIni(kHallIni);
    libraryLog_ = install_.File("hall-library.log");
    SetEnvironmentVariableA("ZW_HALL_LOG", libraryLog_.c_str());
    SetEnvironmentVariableA("ZW_HALL_CONNECT", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZW_HALL_LOG", nullptr);
    SetEnvironmentVariableA("ZW_HALL_CONNECT", nullptr);
  }

  // Starts the launcher in the hall form; with the library beside it unless told not to.
  void StartLauncher(bool withLibrary = true) {
    if (withLibrary) {
      ASSERT_TRUE(CopyFileA(hall_test::LibraryStandIn().c_str(),
                            install_.File("QQGameProcMsgHelper.dll").c_str(), FALSE));
    }
    pulldock_ = harness::StartAsUser(install_.Pulldock(), kHallCommand, install_.Path());
    ASSERT_TRUE(pulldock_.Started());
    main_ = testbed::WaitProcessWindow(pulldock_.Id(), "VexmarVD", kWaitMs);
    ASSERT_NE(main_, nullptr);
    // Start-up shows it after creating it.
    ASSERT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(main_) != FALSE; }, kWaitMs));
    if (withLibrary) {
      library_ = hall_test::WaitLibraryWindow(pulldock_.Id());
      ASSERT_NE(library_, nullptr);
    }
  }

  std::vector<std::string> LibraryLog() const { return hall_test::ReadLines(libraryLog_); }

  // 2541 as the game sends it: the launcher tells the hall and ends.
  void QuitThroughTheUpdaterMessage() {
    PostMessageA(main_, 2541, 0, 0);
    EXPECT_EQ(pulldock_.WaitExit(kWaitMs), 0);
  }

  InstallFolder install_;
  std::string libraryLog_;
  Process pulldock_;
  HWND main_ = nullptr;
  HWND library_ = nullptr;
};

TEST_F(HallConnectionTest, AcceptedConnectionIsToldOfTheEndOn2541) {
  StartLauncher();
  std::vector<std::string> expected = {"create", "slot0", "slot5 handler=1", "slot1 para-1 -> 1"};
  EXPECT_EQ(LibraryLog(), expected);
  QuitThroughTheUpdaterMessage();
  expected.push_back("slot4 8 1 0 nonzero=0");
  EXPECT_EQ(LibraryLog(), expected);
}

TEST_F(HallConnectionTest, RefusedConnectionGetsNoEndNoticeButItsRequestsAreObeyed) {
  SetEnvironmentVariableA("ZW_HALL_CONNECT", "0");
  StartLauncher();
  EXPECT_TRUE(hall_test::HasLine(LibraryLog(), "slot1 para-1 -> 0"));
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 3));
  EXPECT_FALSE(IsWindowVisible(main_));
  QuitThroughTheUpdaterMessage();
  EXPECT_TRUE(hall_test::LinesStartingWith(LibraryLog(), "slot4").empty());
}

TEST_F(HallConnectionTest, RequestsBeforeTheGameStartsShowAndHideTheLauncher) {
  StartLauncher();
  // The companion comes up once the launcher runs (a launcher ends one it meets at start).
  std::string companionLog = install_.File("companion.log");
  harness::CompanionStandIn companion = harness::StartCompanion(companionLog, "shown");
  HWND companionWindow = companion.window;
  ASSERT_NE(companionWindow, nullptr);
  auto companionLines = [&] { return hall_test::ReadLines(companionLog); };
  auto companionShows = [&] {
    return hall_test::LinesStartingWith(companionLines(), "10002 ").size();
  };

  // An id the launcher does not know changes nothing.
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 7, "x"));
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_TRUE(IsWindowVisible(companionWindow));

  // 3 while shown: the launcher and the companion hide.
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 3));
  EXPECT_FALSE(IsWindowVisible(main_));
  EXPECT_TRUE(testbed::PumpUntil([&] { return !IsWindowVisible(companionWindow); }, kWaitMs));

  // 3 while hidden: the launcher shows itself and asks the companion to.
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 3));
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_TRUE(testbed::PumpUntil([&] { return companionShows() == 1; }, kWaitMs));

  // 4 restores the launcher's view and calls the companion too.
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 3));
  ASSERT_FALSE(IsWindowVisible(main_));
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 4));
  EXPECT_TRUE(testbed::PumpUntil([&] { return IsWindowVisible(main_) != FALSE; }, kWaitMs));
  EXPECT_TRUE(testbed::PumpUntil([&] { return companionShows() == 2; }, kWaitMs));

  // Every request reached the handler on the library's own thread.
  std::vector<std::string> events = hall_test::LinesStartingWith(LibraryLog(), "event ");
  ASSERT_EQ(events.size(), 5u);
  for (const std::string& line : events) {
    EXPECT_NE(line.find(" own-thread=1"), std::string::npos) << line;
  }
  QuitThroughTheUpdaterMessage();
  EXPECT_EQ(install_.PivotalLog(), "");
}

TEST_F(HallConnectionTest, WithoutTheLibraryTheLauncherRunsPlain) {
  StartLauncher(/*withLibrary=*/false);
  QuitThroughTheUpdaterMessage();
  EXPECT_FALSE(testbed::PathExists(libraryLog_));
  EXPECT_EQ(install_.PivotalLog(), "");
}

}  // namespace
