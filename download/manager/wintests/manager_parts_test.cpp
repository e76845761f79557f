// The manager's own system-facing parts with real files and real processes:
// replacing the local version file, and closing a running game client.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/manager/download_manager.h"
#include "common/host_messages.h"
#include "download/manager/process_closer.h"
#include "download/manager/version_file.h"

namespace {

std::string TempFolder(const char* name) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string folder = std::string(base) + name;
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file) << path;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

std::string ReadText(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  fclose(file);
  return text;
}

TEST(MakeVersionLocal, ReplacesCreatesOrKeepsTheLocalCopy) {
  std::string folder = TempFolder("zw-version-file");
  std::string server = folder + "\\server.cfg", local = folder + "\\version.cfg";
  const std::string kNew = "[Version]\r\nVersion=8\r\nGameName=kvrq\r\n";

  DeleteFileA(local.c_str());
  WriteText(server, kNew);
  EXPECT_TRUE(vmr::MakeVersionLocal(server.c_str(), local.c_str()));  // no local copy yet
  EXPECT_EQ(kNew, ReadText(local));

  WriteText(local, "[Version]\r\nVersion=7\r\n");
  EXPECT_TRUE(vmr::MakeVersionLocal(server.c_str(), local.c_str()));
  EXPECT_EQ(kNew, ReadText(local));

  // No server copy: the local one stays as it was, and no temporary file is left.
  DeleteFileA(server.c_str());
  EXPECT_FALSE(vmr::MakeVersionLocal(server.c_str(), local.c_str()));
  EXPECT_EQ(kNew, ReadText(local));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((local + ".new").c_str()));
}

// The game stand-in (Orvane.exe of this build) in standalone form: a top-level window
// "Zarnrealm" that ends on WM_CLOSE.
class RunningGame {
 public:
  RunningGame() {
    const char* build = getenv("ZW_BINARY_DIR");
    std::string program = std::string("Z:") + (build ? build : "") + "/testbed/game/Orvane.exe";
    for (char& c : program)
      if (c == '/') c = '\\';
    std::string command = "\"" + program + "\" A 1 0 2 web";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    SetEnvironmentVariableA("ZW_GAME_LOG", "NUL");
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info)) {
      CloseHandle(m_info.hThread);
      for (int i = 0; i < 100 && !FindWindowA("Zarnrealm", "Zarnrealm"); ++i) Sleep(50);
    }
  }
  ~RunningGame() {
    if (m_info.hProcess) {
      TerminateProcess(m_info.hProcess, 9);
      CloseHandle(m_info.hProcess);
    }
  }
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  bool started() const { return m_info.hProcess != nullptr; }
  bool Ended(DWORD waitMs) const { return WaitForSingleObject(m_info.hProcess, waitMs) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION m_info = {};
};

TEST(CloseProcessByName, ClosesTheGameThroughItsWindow) {
  RunningGame game;
  ASSERT_TRUE(game.started());
  ASSERT_NE(nullptr, FindWindowA("Zarnrealm", "Zarnrealm"));
  // The image name is compared case-sensitively.
  EXPECT_FALSE(vmr::CloseProcessByName("orvane.exe", 100));
  EXPECT_FALSE(game.Ended(0));

  DWORD start = GetTickCount();
  EXPECT_TRUE(vmr::CloseProcessByName("Orvane.exe", 3000));
  EXPECT_TRUE(game.Ended(0));
  EXPECT_LT(GetTickCount() - start, 3000u) << "ended by WM_CLOSE, not by the time-out";
}

TEST(CloseProcessByName, NothingRunningIsNotAnError) {
  EXPECT_FALSE(vmr::CloseProcessByName("Orvdump.exe", 100));
}

// Standalone mode: the flow sends its progress to the main window, which belongs to
// the thread that stops the manager. Stopping must answer those sends, not hang in
// them until the grace period ends.
int g_statusMessages;
LRESULT CALLBACK CountStatus(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HOST_STATUS) ++g_statusMessages;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(DownloadManager, StopWhileTheStandaloneFlowSendsProgress) {
  std::string folder = TempFolder("zw-standalone-stop");
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(folder.c_str());  // no server.ini: the built-in host, which fails
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountStatus;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZwStandaloneProbe";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("ZwStandaloneProbe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(nullptr, window);
  vmr::SetMainWindow(window);

  auto* manager = new vmr::DownloadManager();
  manager->SetStartInfo({"web", "kvrq", 0});
  ASSERT_TRUE(manager->InitNetwork());
  manager->Open(window);
  ASSERT_TRUE(manager->StartEntryGame(nullptr));
  Sleep(300);  // the flow is now blocked in its first send to this thread

  DWORD start = GetTickCount();
  manager->Shutdown();
  manager->MarkStopped();
  WSACleanup();
  delete manager;
  EXPECT_LT(GetTickCount() - start, 2500u) << "the stop waited out its grace period";
  EXPECT_GE(g_statusMessages, 1);

  vmr::SetMainWindow(nullptr);
  DestroyWindow(window);
  SetCurrentDirectoryA(saved);
}

}  // namespace
