// The manager's own system-facing parts with real files and real processes:
// replacing the local version file, and closing a running game client.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "download/manager/download_manager.h"
#include "download/manager/manifest_check.h"
#include "download/config/engine_state.h"
#include "common/host_messages.h"
#include "download/manager/process_closer.h"
#include "download/manager/version_file.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/process.h"
#include "testbed/testkit/temp_folder.h"
#include "testbed/testkit/windows_path.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(testbed::WriteWholeFile(path, text)) << path;
}

TEST(MakeVersionLocal, ReplacesCreatesOrKeepsTheLocalCopy) {
  testbed::TempFolder temp("zw-version-file-");
  std::string folder = temp.Path();
  std::string server = folder + "\\server.cfg", local = folder + "\\version.cfg";
  const std::string kNew = "[Version]\r\nVersion=8\r\nGameName=kvrq\r\n";

  WriteText(server, kNew);
  EXPECT_TRUE(vmr::MakeVersionLocal(server.c_str(), local.c_str()));  // no local copy yet
  EXPECT_EQ(kNew, testbed::ReadWholeFile(local));

  WriteText(local, "[Version]\r\nVersion=7\r\n");
  EXPECT_TRUE(vmr::MakeVersionLocal(server.c_str(), local.c_str()));
  EXPECT_EQ(kNew, testbed::ReadWholeFile(local));

  // No server copy: the local one stays as it was, and no temporary file is left.
  DeleteFileA(server.c_str());
  EXPECT_FALSE(vmr::MakeVersionLocal(server.c_str(), local.c_str()));
  EXPECT_EQ(kNew, testbed::ReadWholeFile(local));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((local + ".new").c_str()));
}

// Old versions' manifests go; the current one's signature stays as the sign of its
// acceptance, and nothing that is not a manifest of this game is touched.
TEST(RemoveOtherManifests, KeepsTheCurrentVersionAndEveryOtherFile) {
  testbed::TempFolder temp("zw-manifests-");
  const std::string folder = temp.Path() + "\\DownloadCfg";
  CreateDirectoryA(folder.c_str(), nullptr);
  const struct {
    const char* name;
    bool kept;
  } files[] = {
      {"Manifest.kvrq.7.txt", true},          {"Manifest.kvrq.7.txt.p7s", true},
      {"Manifest.kvrq.6.txt", false},         {"Manifest.kvrq.6.txt.p7s", false},
      {"manifest.KVRQ.12.TXT.P7S", false},    {"Manifest.kvrq.007.txt", true},
      {"Manifest.other.6.txt.p7s", true},     {"Manifest.kvrqx.6.txt", true},
      {"Manifest.kvrq.6.txt.bak", true},      {"Manifest.kvrq..txt", true},
      {"Manifest.kvrq.6a.txt", true},         {"SrvResource.txt", true},
  };
  for (const auto& file : files) WriteText(folder + "\\" + file.name, "x");
  CreateDirectoryA((folder + "\\Manifest.kvrq.5.txt").c_str(), nullptr);

  EXPECT_EQ(3, vmr::RemoveOtherManifests(temp.Path(), "kvrq", 7));
  for (const auto& file : files)
    EXPECT_EQ(file.kept, GetFileAttributesA((folder + "\\" + file.name).c_str()) != INVALID_FILE_ATTRIBUTES)
        << file.name;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "\\Manifest.kvrq.5.txt").c_str()));
  EXPECT_EQ(0, vmr::RemoveOtherManifests(temp.Path() + "\\missing", "kvrq", 7));
}

// The game stand-in (Orvane.exe of this build) in standalone form: a top-level window
// "Zarnrealm" that ends on WM_CLOSE.
class RunningGame {
 public:
  RunningGame() {
    std::string program =
        testbed::EnvironmentPath("ZW_BINARY_DIR") + "\\testbed\\game\\Orvane.exe";
    SetEnvironmentVariableA("ZW_GAME_LOG", "NUL");
    m_process = testbed::Process::Start("\"" + program + "\" A 1 0 2 web");
    if (m_process.Started()) testbed::WaitForWindow("Zarnrealm", "Zarnrealm", 5000);
  }

  bool started() const { return m_process.Started(); }
  bool Ended(DWORD waitMs) {
    return m_process.Wait(waitMs, testbed::WhileWaiting::kLeaveMessages);
  }

 private:
  testbed::Process m_process;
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
  testbed::TempFolder temp("zw-standalone-stop-");
  std::string folder = temp.Path();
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

  auto* manager = new vmr::DownloadManager();
  manager->SetStartInfo({"web", "kvrq", 0});
  ASSERT_TRUE(manager->InitNetwork());
  manager->Open(window, window);
  ASSERT_TRUE(manager->StartEntryGame(nullptr));
  Sleep(300);  // the flow is now blocked in its first send to this thread

  DWORD start = GetTickCount();
  manager->Shutdown();
  manager->MarkStopped();
  EXPECT_TRUE(manager->WaitStopped());
  delete manager;
  WSACleanup();
  EXPECT_LT(GetTickCount() - start, 2500u) << "the stop waited out its grace period";
  EXPECT_GE(g_statusMessages, 1);

  DestroyWindow(window);
  SetCurrentDirectoryA(saved);
}

// With the spare host in use, a failed version fetch shows a message box on the
// entry-game thread. A stop leaves it to the user for the grace period, then closes it
// and waits for the thread: nothing is ended by force, and the manager says its
// threads have ended.
TEST(DownloadManager, StopClosesTheFlowsMessageBoxAndWaitsForTheThread) {
  testbed::TempFolder temp("zw-stop-box-");
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(temp.Path().c_str());  // no server.ini: the built-in host, which refuses
  HWND window = CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(nullptr, window);
  const bool spare = vmr::g_bUseSpareHost;
  vmr::g_bUseSpareHost = true;

  auto* manager = new vmr::DownloadManager();
  manager->SetStartInfo({"web", "kvrq", 0});
  ASSERT_TRUE(manager->InitNetwork());
  manager->Open(window, window);
  ASSERT_TRUE(manager->StartEntryGame(nullptr));
  const bool boxShown = testbed::PumpUntil([] { return FindWindowA(nullptr, "Vexo") != nullptr; }, 30000);

  const DWORD start = GetTickCount();
  manager->Shutdown();
  manager->MarkStopped();
  const bool stopped = manager->WaitStopped();
  const DWORD spent = GetTickCount() - start;
  delete manager;
  WSACleanup();
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(stopped);
  EXPECT_GE(spent, 4500u);   // the box was left to the user first
  EXPECT_LT(spent, 10000u);
  EXPECT_EQ(nullptr, FindWindowA(nullptr, "Vexo"));

  vmr::g_bUseSpareHost = spare;
  DestroyWindow(window);
  SetCurrentDirectoryA(saved);
}

}  // namespace

// Two managers, one after the other, each told a different launcher window: a run's
// network failure goes to the window its own run names, never to the plugin window
// that gets its progress nor to the window of the run before.
TEST(DownloadManager, NetworkFailureGoesToTheWindowOfItsRun) {
  testbed::TempFolder temp("zw-run-windows-");
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(temp.Path().c_str());  // no server.ini: the built-in host, which refuses
  const bool spare = vmr::g_bUseSpareHost;
  vmr::g_bUseSpareHost = false;  // no message box on the failure
  auto makeWindow = [] {
    return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
  };
  HWND host = makeWindow();
  HWND mains[2] = {makeWindow(), makeWindow()};
  ASSERT_TRUE(host && mains[0] && mains[1]);
  auto takeNetErrors = [](HWND window) {
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, window, WM_HOST_NET_ERROR, WM_HOST_NET_ERROR, PM_REMOVE)) ++count;
    return count;
  };

  for (HWND main : mains) {
    auto* manager = new vmr::DownloadManager();
    manager->SetStartInfo({"web", "kvrq", 0});
    ASSERT_TRUE(manager->InitNetwork());
    ASSERT_TRUE(manager->Open(host, main));
    ASSERT_TRUE(manager->StartEntryGame(nullptr));
    MSG message;
    // Hosted: the flow posts to the host window, so nothing waits for this thread.
    const bool posted = testbed::PollUntil(
        [&] { return PeekMessageA(&message, main, WM_HOST_NET_ERROR, WM_HOST_NET_ERROR, PM_NOREMOVE) != FALSE; },
        30000);
    manager->Shutdown();
    manager->MarkStopped();
    EXPECT_TRUE(manager->WaitStopped());
    delete manager;
    WSACleanup();
    EXPECT_TRUE(posted);
    EXPECT_EQ(takeNetErrors(main), 1);  // once per run
    EXPECT_EQ(takeNetErrors(host), 0);
    EXPECT_EQ(takeNetErrors(mains[0]), 0);  // the first run's window hears nothing more
  }

  vmr::g_bUseSpareHost = spare;
  for (HWND window : {host, mains[0], mains[1]}) DestroyWindow(window);
  SetCurrentDirectoryA(saved);
}

namespace {

int g_reportedCounts[2];
int g_reports;

void ThrowOnFirstReport(int count) {
  g_reportedCounts[g_reports < 2 ? g_reports : 1] = count;
  if (g_reports++ == 0) throw std::runtime_error("the reporter failed");
}

}  // namespace

// A completed file whose recording throws is counted once, as failed: the
// notification is accepted (the transfer reports nothing after it) and the next
// completed file is the first one counted.
TEST(DownloadManager, AFileWhoseRecordingThrowsIsNotAlsoCountedComplete) {
  testbed::TempFolder temp("zw-record-throws-");
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(temp.Path().c_str());
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(nullptr, window);
  {
    vmr::DownloadManager manager;
    manager.SetStartInfo({"web", "kvrq", 0});
    vmr::EngineReporterHooks hooks;
    hooks.reportCompleted = &ThrowOnFirstReport;
    manager.SetReporterHooks(hooks);
    ASSERT_TRUE(manager.Open(window, nullptr));
    const std::string names[2] = {manager.Run().m_dataDir + "\\first.pak", manager.Run().m_dataDir + "\\second.pak"};
    for (const std::string& name : names) {
      vmr::HttpDownloadNotify notify = {};
      notify.kind = vmr::HTTPDF_STATUS_COMPLETE;
      notify.localName = name.c_str();
      vmr::DownloadManager::TransferPlan& plan = manager.NewTransferPlan(0);
      EXPECT_EQ(1, vmr::DownloadManager::OnDownloadNotify(&plan, &notify)) << name;
    }
  }
  EXPECT_EQ(2, g_reports);
  EXPECT_EQ(1, g_reportedCounts[0]);
  EXPECT_EQ(1, g_reportedCounts[1]) << "the file whose recording threw was counted complete";
  DestroyWindow(window);
  SetCurrentDirectoryA(saved);
}
