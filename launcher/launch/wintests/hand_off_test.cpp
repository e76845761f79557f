// Game launch and the two hand-offs with real processes under Wine: the signed game
// stand-in as the game, the installer and the self-updater; a window of this test as
// the launcher's main window, which must receive the destroy request.
#include "launcher/launch/game_launch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/log/pivotal_log.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/temp_folder.h"
#include "testbed/testkit/windows_path.h"

namespace {

const char kPublisher[] = "Zarn Test Publisher";

// pivotal.log stays where its first line was written: a folder of the whole test run,
// since each test works in a folder of its own.
class PivotalLogPlace : public ::testing::Environment {
 public:
  void SetUp() override {
    char saved[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA(m_folder.Path().c_str());
    common::PivotalLogf(common::kPivotalShortLine, "hand-off tests\n");
    SetCurrentDirectoryA(saved);
  }
  void TearDown() override { common::ClosePivotalLog(); }
  std::string Text() const { return testbed::ReadWholeFile(m_folder.Path() + "\\pivotal.log"); }

 private:
  testbed::TempFolder m_folder{"zw hand off log "};
};
auto* const g_pivotalLog =
    static_cast<PivotalLogPlace*>(::testing::AddGlobalTestEnvironment(new PivotalLogPlace));

std::string SignedProgram(const char* kind, const char* name) {
  return testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\signed\\" + kind + "\\" + name;
}

// The test's window takes posted requests off its queue itself: these waits leave
// the queue alone.
std::string WaitForText(const std::string& path, DWORD waitMs) {
  std::string text;
  testbed::PollUntil([&] { return !(text = testbed::ReadWholeFile(path)).empty(); }, waitMs, 50);
  return text;
}

bool ProcessRunning(const char* imageName) { return !testbed::FindProcesses(imageName).empty(); }

// Ends the game stand-ins an earlier case left running (they hold their program file).
void EndRunningGames() {
  for (const char* name : {"Orvane.exe", "Orvpatch.exe"}) {
    for (DWORD id : testbed::FindProcesses(name)) testbed::EndProcess(id, 0, 2000);
  }
}

// Counts what the shell's hooks and main window receive.
struct ShellProbe {
  static int gameStarted, hidden, events;
  static bool suppressed;
  static std::string lastEvent;
  static void Reset() {
    gameStarted = hidden = events = 0;
    suppressed = false;
    lastEvent.clear();
  }
};
int ShellProbe::gameStarted, ShellProbe::hidden, ShellProbe::events;
bool ShellProbe::suppressed;
std::string ShellProbe::lastEvent;

// A hidden top-level window standing in for the launcher's main window.
class MainWindowProbe {
 public:
  MainWindowProbe() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ZwHandOffProbe";
    RegisterClassA(&windowClass);
    m_window = CreateWindowA("ZwHandOffProbe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  }
  ~MainWindowProbe() { DestroyWindow(m_window); }
  MainWindowProbe(const MainWindowProbe&) = delete;
  MainWindowProbe& operator=(const MainWindowProbe&) = delete;

  HWND window() const { return m_window; }
  // True when a destroy request was posted to the window (taken off the queue).
  bool DestroyRequested() const {
    MSG message;
    return PeekMessageA(&message, m_window, WM_DESTROY, WM_DESTROY, PM_REMOVE) != FALSE;
  }

 private:
  HWND m_window = nullptr;
};

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EndRunningGames();
    m_root = m_folder.Path();
    m_programDir = m_root + "\\Launcher";
    m_dataDir = m_root + "\\kvrq\\web";
    for (const std::string& dir : {m_programDir, m_root + "\\kvrq", m_dataDir,
                                   m_programDir + "\\DownloadTemp"})
      CreateDirectoryA(dir.c_str(), nullptr);
    GetCurrentDirectoryA(MAX_PATH, m_savedDir);
    SetCurrentDirectoryA(m_programDir.c_str());
    m_gameLog = m_root + "\\game.log";
    SetEnvironmentVariableA("ZW_GAME_LOG", m_gameLog.c_str());
    SetEnvironmentVariableA("ZW_GAME_LIFETIME_MS", "1500");
    ShellProbe::Reset();
  }
  void TearDown() override {
    EndRunningGames();
    // A started installer ends at once; its program file keeps the folder until then.
    for (DWORD id : testbed::FindProcesses("Orvsetup.exe")) testbed::WaitProcessEnd(id, 5000);
    SetCurrentDirectoryA(m_savedDir);
  }

  launcher::LaunchContext Context(bool hosted, const char* platform) {
    launcher::LaunchContext context;
    context.gameCommand = "#x 1 acc 0 pid=web";
    context.platform = platform;
    context.gameName = "kvrq";
    context.exeFile = "Orvane.exe";
    context.commandLine = "pid=web game=kvrq vdchannel=x";
    context.publisherName = kPublisher;
    context.hosted = hosted;
    context.mainWindow = m_main.window();
    context.markGameStarted = [] { ++ShellProbe::gameStarted; };
    context.reporterSuppressed = [] { return ShellProbe::suppressed; };
    context.reportEvent = [](const char* name) {
      ++ShellProbe::events;
      ShellProbe::lastEvent = name;
    };
    context.hideAllViews = [] { ++ShellProbe::hidden; };
    return context;
  }

  testbed::TempFolder m_folder{"zw hand off "};  // a blank in the path on purpose
  std::string m_root, m_programDir, m_dataDir, m_gameLog;
  char m_savedDir[MAX_PATH] = {};
  MainWindowProbe m_main;
};

TEST_F(HandOffTest, StandaloneLaunchStartsTheSignedGameAndEndsTheLauncher) {
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), (m_dataDir + "\\Orvane.exe").c_str(), FALSE));
  launcher::SetLaunchContext(Context(false, "web"));
  launcher::LaunchGameProgram();

  EXPECT_GT(launcher::LastLaunchResult(), 32);
  std::string log = WaitForText(m_gameLog, 10000);
  EXPECT_NE(std::string::npos, log.find("#x 1 acc 0 pid=web 0 2 web")) << log;
  EXPECT_EQ(1, ShellProbe::gameStarted);
  EXPECT_EQ(1, ShellProbe::events);
  EXPECT_EQ("LaunchGame", ShellProbe::lastEvent);
  EXPECT_EQ(0, ShellProbe::hidden);
  EXPECT_TRUE(m_main.DestroyRequested());
}

TEST_F(HandOffTest, RefusedGameGoesOnAsAFailedStart) {
  ASSERT_TRUE(CopyFileA(SignedProgram("unsigned", "Orvane.exe").c_str(), (m_dataDir + "\\Orvane.exe").c_str(), FALSE));
  ShellProbe::suppressed = true;
  launcher::SetLaunchContext(Context(false, "web"));
  launcher::LaunchGameProgram();

  EXPECT_EQ(0, launcher::LastLaunchResult());
  Sleep(500);
  EXPECT_EQ("", testbed::ReadWholeFile(m_gameLog));
  EXPECT_EQ(1, ShellProbe::gameStarted);
  EXPECT_EQ(0, ShellProbe::events);  // the reporter was suppressed
  EXPECT_TRUE(m_main.DestroyRequested());
}

TEST_F(HandOffTest, HallLaunchKeepsTheLauncherHidden) {
  launcher::SetLaunchContext(Context(false, "qqgame"));
  launcher::LaunchGameProgram();  // no program in the hall folder: refused
  EXPECT_EQ(0, launcher::LastLaunchResult());
  EXPECT_EQ(1, ShellProbe::hidden);
  EXPECT_FALSE(m_main.DestroyRequested());
}

TEST_F(HandOffTest, SetupHandOffEndsListedProgramsAndStartsTheSignedInstaller) {
  std::string installer = m_programDir + "\\DownloadTemp\\Orvsetup.exe";
  launcher::SetLaunchContext(Context(false, "web"));
  EXPECT_FALSE(launcher::SetupHandOff());  // no installer

  ASSERT_TRUE(CopyFileA(SignedProgram("foreign", "trust_test_root.exe").c_str(), installer.c_str(), FALSE));
  EXPECT_FALSE(launcher::SetupHandOff());  // someone else's installer
  EXPECT_FALSE(m_main.DestroyRequested());

  // A running game, named in navigator.cfg in other letter case.
  std::string game = m_root + "\\Orvane.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), game.c_str(), FALSE));
  SetEnvironmentVariableA("ZW_GAME_LIFETIME_MS", "30000");
  testbed::Process running = testbed::Process::Start("\"" + game + "\" A 1 0 2 web");
  ASSERT_TRUE(running.Started());
  WaitForText(m_gameLog, 10000);
  ASSERT_TRUE(testbed::WriteWholeFile("navigator.cfg", "Orvdump.exe\r\nORVANE.EXE\r\n"));

  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "trust_test_root.exe").c_str(), installer.c_str(), FALSE));
  EXPECT_TRUE(launcher::SetupHandOff());
  EXPECT_TRUE(running.Wait(5000, testbed::WhileWaiting::kLeaveMessages));
  EXPECT_EQ(0u, running.ExitCode());  // terminated with exit code 0
  EXPECT_FALSE(ProcessRunning("Orvane.exe"));
  EXPECT_TRUE(m_main.DestroyRequested());
}

TEST_F(HandOffTest, SelfUpdateHandsTheLauncherPathsToTheSignedPatcher) {
  launcher::SetLaunchContext(Context(false, "web"));
  std::string patcher = m_programDir + "\\DownloadTemp\\Orvpatch.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), patcher.c_str(), FALSE));
  EXPECT_FALSE(launcher::SelfUpdateHandOff());  // no new launcher waiting

  std::string fresh = m_programDir + "\\DownloadTemp\\Pulldock.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "versioned_higher.exe").c_str(), fresh.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(SignedProgram("selfsigned", "Orvane.exe").c_str(), patcher.c_str(), FALSE));
  EXPECT_FALSE(launcher::SelfUpdateHandOff());  // untrusted patcher
  EXPECT_FALSE(m_main.DestroyRequested());

  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), patcher.c_str(), FALSE));
  EXPECT_TRUE(launcher::SelfUpdateHandOff());
  std::string barred = m_programDir;
  for (char& c : barred)
    if (c == ' ') c = '|';
  char expected[1024];
  snprintf(expected, sizeof expected, "%lu %s\\DownloadTemp\\Pulldock.exe %s\\Pulldock.exe 1 %s",
           GetCurrentProcessId(), barred.c_str(), barred.c_str(), "pid=web game=kvrq vdchannel=x");
  std::string log = WaitForText(m_gameLog, 10000);
  EXPECT_NE(std::string::npos, log.find(expected)) << log << "\nexpected: " << expected;
  EXPECT_TRUE(m_main.DestroyRequested());
  // The patcher has started: neither file is held any more, so it can replace them.
  EXPECT_TRUE(MoveFileA(fresh.c_str(), (fresh + ".moved").c_str()));
}

TEST_F(HandOffTest, SelfUpdateRefusesANewLauncherThatIsNotOurs) {
  launcher::SetLaunchContext(Context(false, "web"));
  std::string patcher = m_programDir + "\\DownloadTemp\\Orvpatch.exe";
  std::string fresh = m_programDir + "\\DownloadTemp\\Pulldock.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), patcher.c_str(), FALSE));
  for (const char* kind : {"unsigned", "tampered", "selfsigned", "foreign"}) {
    ASSERT_TRUE(CopyFileA(SignedProgram(kind, "versioned_higher.exe").c_str(), fresh.c_str(), FALSE));
    EXPECT_FALSE(launcher::SelfUpdateHandOff()) << kind;
    EXPECT_FALSE(m_main.DestroyRequested()) << kind;
  }
  Sleep(500);
  EXPECT_EQ("", testbed::ReadWholeFile(m_gameLog));  // the patcher never ran
}

// The running program (this test, version 2.5.0.0) is replaced only by a newer one,
// whatever its signature: each refusal names the versions in pivotal.log.
TEST_F(HandOffTest, SelfUpdateRefusesALauncherThatIsNotNewer) {
  launcher::SetLaunchContext(Context(false, "web"));
  std::string patcher = m_programDir + "\\DownloadTemp\\Orvpatch.exe";
  std::string fresh = m_programDir + "\\DownloadTemp\\Pulldock.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), patcher.c_str(), FALSE));
  struct Case {
    const char* program;  // signed by the publisher
    const char* logged;   // the pivotal line's reason
  } cases[] = {
      {"versioned_lower.exe", "the new launcher 2.4.10.0 is not newer than the running 2.5.0.0: "},
      {"versioned_equal.exe", "the new launcher 2.5.0.0 is not newer than the running 2.5.0.0: "},
      {"trust_test_root.exe", "the new launcher has no file version: "},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CopyFileA(SignedProgram("publisher", c.program).c_str(), fresh.c_str(), FALSE));
    EXPECT_FALSE(launcher::SelfUpdateHandOff()) << c.program;
    EXPECT_FALSE(m_main.DestroyRequested()) << c.program;
    std::string expected = std::string("=>[error]: self-update refused, ") + c.logged +
                           ".\\DownloadTemp\\Pulldock.exe";
    EXPECT_NE(std::string::npos, g_pivotalLog->Text().find(expected)) << expected;
  }
  Sleep(500);
  EXPECT_EQ("", testbed::ReadWholeFile(m_gameLog));  // the patcher never ran
  // A newer one is taken.
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "versioned_higher.exe").c_str(), fresh.c_str(), FALSE));
  EXPECT_TRUE(launcher::SelfUpdateHandOff());
  EXPECT_TRUE(m_main.DestroyRequested());
  EXPECT_NE("", WaitForText(m_gameLog, 10000));
}

}  // namespace
