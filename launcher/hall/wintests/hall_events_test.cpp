// The hall's requests once the game has been started, and the procPara requests,
// with the launcher's hall code in this process: the library stand-in calls the
// handler on its own thread, a window of this test is the launcher's main window,
// and the real launch routine starts the signed game stand-in.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win_handle.h"
#include "launcher/hall/game_hall.h"
#include "launcher/hall/wintests/hall_standins.h"
#include "launcher/launch/game_launch.h"
#include "launcher/shell/session.h"
#include "launcher/shell/view_switch.h"
#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/windows_path.h"

namespace launcher {
namespace {

using hall_test::kWaitMs;

const char kPublisher[] = "Zarn Test Publisher";

std::string SignedProgram(const char* kind) {
  return harness::BinaryDir() + "\\signed\\" + kind + "\\Orvane.exe";
}

void EndRunningGames() {
  common::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more;
       more = Process32Next(snapshot.Get(), &entry)) {
    if (strcmp(entry.szExeFile, "Orvane.exe") != 0) continue;
    common::ScopedHandle process(
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!process) continue;
    TerminateProcess(process.Get(), 0);
    WaitForSingleObject(process.Get(), 2000);
  }
}

// One hall connection for the whole program, as in the launcher: the library,
// its object and the handler stay until the process ends; the session too, here.
class HallEventsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EndRunningGames();
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    root_ = std::string(temp) + "zw-hall-events";
    // A current folder named after the platform is the game folder of a hall start.
    gameFolder_ = root_ + "\\qqgame";
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA(gameFolder_.c_str(), nullptr);
    SetCurrentDirectoryA(gameFolder_.c_str());
    libraryLog_ = root_ + "\\hall-library.log";
    gameLog_ = root_ + "\\game.log";
    DeleteFileA(libraryLog_.c_str());
    DeleteFileA(gameLog_.c_str());
    SetEnvironmentVariableA("ZW_HALL_LOG", libraryLog_.c_str());
    SetEnvironmentVariableA("ZW_GAME_LOG", gameLog_.c_str());
    SetEnvironmentVariableA("ZW_GAME_LIFETIME_MS", "60000");
    // Loaded from the program folder, as in an installation.
    CopyFileA(hall_test::LibraryStandIn().c_str(),
              (testbed::ProgramFolder() + "\\QQGameProcMsgHelper.dll").c_str(), FALSE);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ZwHallTestMain";
    RegisterClassA(&windowClass);
    session_.mainWindow = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 100,
                                          100, nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(session_.mainWindow, SW_SHOWNORMAL);

    connected_ = launcher::ConnectHall(session_, "para-1");
    library_ = hall_test::WaitLibraryWindow(GetCurrentProcessId());
  }

  static void TearDownTestSuite() {
    EndRunningGames();
    SetCurrentDirectoryA(root_.c_str());
  }

  void SetUp() override {
    ASSERT_TRUE(connected_);
    ASSERT_TRUE(launcher::IsHallConnected());
    ASSERT_NE(library_, nullptr);
  }

  static launcher::LaunchContext HallLaunch() {
    launcher::LaunchContext context;
    context.gameCommand = "#x 1 acc 0 pulldockhandle=1;pid=qqgame";
    context.platform = "qqgame";
    context.gameName = "kvrq";
    context.exeFile = "Orvane.exe";
    context.publisherName = kPublisher;
    context.mainWindow = session_.mainWindow;
    context.markGameStarted = [] { session_.gameStarted = true; };
    context.hideAllViews = [] { ShowView(session_, 0); };
    return context;
  }

  static std::vector<std::string> HallLinesOfGame() {
    return hall_test::LinesStartingWith(hall_test::ReadLines(gameLog_), "hall ");
  }

  static Session session_;
  static std::string root_, gameFolder_, libraryLog_, gameLog_;
  static bool connected_;
  static HWND library_;
};

Session HallEventsTest::session_;
std::string HallEventsTest::root_, HallEventsTest::gameFolder_, HallEventsTest::libraryLog_,
    HallEventsTest::gameLog_;
bool HallEventsTest::connected_;
HWND HallEventsTest::library_;

TEST_F(HallEventsTest, ProcParaIsReplacedAndClearedByTheHall) {
  constexpr int32_t kWhole = hall_test::kActualLength;
  struct Case {
    const char* name;
    int32_t id;
    std::string data;
    int32_t declaredLength;
    std::string procPara;
  } cases[] = {
      {"replaced", 11, std::string("para-2\0", 7), kWhole, "para-2"},
      {"cut to 127 characters", 11, std::string(200, 'p') + '\0', kWhole, std::string(127, 'p')},
      {"no terminator within the length", 11, "abcdefgh", 5, "abcde"},
      {"negative length", 11, "abc", -5, ""},
      {"length beyond the block", 11, std::string("big\0", 4), 100000, "big"},
      {"an unknown id leaves it", 7, std::string("other\0", 6), kWhole, "big"},
      {"set again", 11, std::string("para-3\0", 7), kWhole, "para-3"},
      {"cleared", 12, "", kWhole, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(hall_test::SendHallEvent(library_, c.id, c.data, c.declaredLength));
    EXPECT_EQ(std::string(session_.startParams.procPara), c.procPara);
  }
}

TEST_F(HallEventsTest, OnceTheGameIsStartedRequestsGoToTheGameOnly) {
  // A game that was refused counts as started but never launched: nothing happens.
  ASSERT_TRUE(CopyFileA(SignedProgram("unsigned").c_str(), (gameFolder_ + "\\Orvane.exe").c_str(),
                        FALSE));
  launcher::SetLaunchContext(HallLaunch());
  launcher::LaunchGameProgram();
  ASSERT_TRUE(session_.gameStarted);
  ASSERT_EQ(launcher::LastLaunchResult(), 0);
  EXPECT_FALSE(IsWindowVisible(session_.mainWindow));  // the hall case hides the launcher
  for (int32_t id : {3, 4}) EXPECT_TRUE(hall_test::SendHallEvent(library_, id));
  EXPECT_FALSE(IsWindowVisible(session_.mainWindow));

  ASSERT_TRUE(CopyFileA(SignedProgram("publisher").c_str(), (gameFolder_ + "\\Orvane.exe").c_str(),
                        FALSE));
  launcher::LaunchGameProgram();
  ASSERT_GT(launcher::LastLaunchResult(), 32);
  ASSERT_TRUE(testbed::PumpUntil([] { return FindWindowA("Zarnrealm", "Zarnrealm") != nullptr; },
                                 kWaitMs));

  // 3 is sent to the game (the handler waits for it), 4 is posted, 7 is ignored.
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 3));
  EXPECT_EQ(HallLinesOfGame(), std::vector<std::string>{"hall 2540"});
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 4));
  EXPECT_TRUE(hall_test::SendHallEvent(library_, 7));
  EXPECT_TRUE(testbed::PumpUntil([] { return HallLinesOfGame().size() >= 2; }, kWaitMs));
  testbed::PumpFor(300);
  EXPECT_EQ(HallLinesOfGame(), (std::vector<std::string>{"hall 2540", "hall 2539"}));
  EXPECT_FALSE(IsWindowVisible(session_.mainWindow));
}

}  // namespace
}  // namespace launcher
