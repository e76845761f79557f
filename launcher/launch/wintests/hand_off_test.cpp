// Game launch and the two hand-offs with real processes under Wine: the signed game
// stand-in as the game, the installer and the self-updater; a window of this test as
// the launcher's main window, which must receive the destroy request.
#include "launcher/launch/game_launch.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kPublisher[] = "Zarn Test Publisher";

std::string SignedProgram(const char* kind, const char* name) {
  const char* build = getenv("ZW_BINARY_DIR");
  std::string path = std::string("Z:") + (build ? build : "") + "/signed/" + kind + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ReadText(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return std::string();
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  fclose(file);
  return text;
}

std::string WaitForText(const std::string& path, DWORD waitMs) {
  for (DWORD waited = 0;; waited += 50) {
    std::string text = ReadText(path);
    if (!text.empty() || waited >= waitMs) return text;
    Sleep(50);
  }
}

bool ProcessRunning(const char* imageName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    found = strcmp(entry.szExeFile, imageName) == 0;
  CloseHandle(snapshot);
  return found;
}

// Ends the game stand-ins an earlier case left running (they hold their program file).
void EndRunningGames() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (strcmp(entry.szExeFile, "Orvane.exe") != 0 && strcmp(entry.szExeFile, "Orvpatch.exe") != 0) continue;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 2000);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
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
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    m_root = std::string(temp) + "zw hand off";  // a blank in the path on purpose
    m_programDir = m_root + "\\Launcher";
    m_dataDir = m_root + "\\kvrq\\web";
    for (const std::string& dir : {m_root, m_programDir, m_root + "\\kvrq", m_dataDir,
                                   m_programDir + "\\DownloadTemp"})
      CreateDirectoryA(dir.c_str(), nullptr);
    for (const char* name : {"\\DownloadTemp\\Orvsetup.exe", "\\DownloadTemp\\Orvpatch.exe",
                             "\\DownloadTemp\\Pulldock.exe", "\\navigator.cfg"})
      DeleteFileA((m_programDir + name).c_str());
    DeleteFileA((m_dataDir + "\\Orvane.exe").c_str());
    GetCurrentDirectoryA(MAX_PATH, m_savedDir);
    SetCurrentDirectoryA(m_programDir.c_str());
    m_gameLog = m_root + "\\game.log";
    DeleteFileA(m_gameLog.c_str());
    SetEnvironmentVariableA("ZW_GAME_LOG", m_gameLog.c_str());
    SetEnvironmentVariableA("ZW_GAME_LIFETIME_MS", "1500");
    ShellProbe::Reset();
  }
  void TearDown() override {
    EndRunningGames();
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
  EXPECT_EQ("", ReadText(m_gameLog));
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
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string command = "\"" + game + "\" A 1 0 2 web";
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  CloseHandle(process.hThread);
  WaitForText(m_gameLog, 10000);
  FILE* list = fopen("navigator.cfg", "wb");
  ASSERT_NE(nullptr, list);
  fputs("Orvdump.exe\r\nORVANE.EXE\r\n", list);
  fclose(list);

  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "trust_test_root.exe").c_str(), installer.c_str(), FALSE));
  EXPECT_TRUE(launcher::SetupHandOff());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 5000));
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(0u, code);  // terminated with exit code 0
  CloseHandle(process.hProcess);
  EXPECT_FALSE(ProcessRunning("Orvane.exe"));
  EXPECT_TRUE(m_main.DestroyRequested());
}

TEST_F(HandOffTest, SelfUpdateHandsTheLauncherPathsToTheSignedPatcher) {
  launcher::SetLaunchContext(Context(false, "web"));
  std::string patcher = m_programDir + "\\DownloadTemp\\Orvpatch.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("publisher", "Orvane.exe").c_str(), patcher.c_str(), FALSE));
  EXPECT_FALSE(launcher::SelfUpdateHandOff());  // no new launcher waiting

  std::string fresh = m_programDir + "\\DownloadTemp\\Pulldock.exe";
  ASSERT_TRUE(CopyFileA(SignedProgram("unsigned", "trust_test_root.exe").c_str(), fresh.c_str(), FALSE));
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
}

}  // namespace
