#include "launcher/shell/download_control.h"

#include <winsock2.h>
#include <windows.h>

#include "launcher/report/data_report.h"
#include "download/manager/download_manager.h"
#include "download/config/engine_state.h"
#include "launcher/launch/game_launch.h"
#include "common/install_layout.h"
#include "common/log/pivotal_log.h"
#include "launcher/core/start_params.h"
#include "launcher/shell/shell_state.h"
#include "launcher/shell/shell_texts.h"
#include "launcher/shell/view_switch.h"

namespace launcher {
namespace {

using launcher::DataReport;

vmr::DownloadManager* g_downloadManager;  // the one manager, or none
bool g_switchToSpareHost;
// What the shell keeps of the last manager once it is gone: the next one starts with
// its debug switches, and the restart rule asks for its environment.
vmr::DebugSwitches g_lastSwitches;
bool g_lastOldEnvironment;

void MarkGameStarted() { g_gameStarted = true; }
bool ReporterSuppressed() { return DataReport::Instance().IsSuppressed(); }
void ReportAtOnce(const char* name) { DataReport::Instance().ReportEvent(name, true); }
void HideAllViews() { ShowView(0); }

// What the launch routine reads; refreshed before every start because IntoGame may
// have changed the start parameters.
void PrepareLaunch(HWND notifyWindow) {
  LaunchContext context;
  context.gameCommand = g_startParams.gameCommand;
  context.platform = g_startParams.platform;
  context.gameName = g_startParams.gameName;
  context.exeFile = g_startParams.exeFile;
  context.commandLine = g_startParams.commandLine;
  context.hosted = IsHosted();
  context.hostWindow = notifyWindow;
  context.mainWindow = MainWindowHandle();
  context.markGameStarted = MarkGameStarted;
  context.reporterSuppressed = ReporterSuppressed;
  context.reportEvent = ReportAtOnce;
  context.hideAllViews = HideAllViews;
  SetLaunchContext(context);
}

// The update flow drives the event reporter through these hooks.
void ConnectReporter(vmr::DownloadManager& manager) {
  vmr::EngineReporterHooks hooks;
  hooks.setSuppressed = [](bool suppressed) { DataReport::Instance().SetSuppressed(suppressed); };
  hooks.setExpectedFiles = [](int count) { DataReport::Instance().SetProgressTotal(count); };
  hooks.reportCompleted = [](int count) { DataReport::Instance().ReportProgress(count); };
  hooks.isRunning = [] { return DataReport::Instance().IsRunning(); };
  hooks.stop = [] { DataReport::Instance().Stop(); };
  manager.SetReporterHooks(hooks);
}

// A download refused before it started ends the launcher through the box the user
// knows from giving up: a refusal that would repeat on every restart is not retried.
bool RefuseDownload() {
  StopDownload();
  MessageBoxA(nullptr, texts::kNetworkGiveUp, texts::kTipTitle, MB_OK);
  if (HWND mainWindow = MainWindowHandle()) PostMessageA(mainWindow, WM_CLOSE, 0, 0);
  return false;
}

// pid and game name the data folder and the server.ini section; whatever set them
// (start command, IntoGame), a download starts only with two plain folder names.
bool StartValuesNameFolders() {
  const char* key = !IsFolderValue(g_startParams.platform) ? "pid"
                    : !IsFolderValue(g_startParams.gameName) ? "game"
                                                             : nullptr;
  if (!key) return true;
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[fatal error]: start value \"%s\" names no folder, no update!\n", key);
  return false;
}

void DeleteHandOffFiles() {
  DeleteFileA(".\\DownloadTemp\\Orvsetup.exe");
  DeleteFileA(common::FreshLauncherPath(".").c_str());
}

}  // namespace

bool StartDownload() {
  if (g_downloadManager) return true;
  if (!StartValuesNameFolders()) return RefuseDownload();
  DeleteHandOffFiles();
  g_lastOldEnvironment = false;
  try {
    g_downloadManager = new vmr::DownloadManager(g_lastSwitches);
  } catch (...) {
    // The pool's constructor fails with an exception; no manager then.
    g_downloadManager = nullptr;
    return false;
  }
  if (g_switchToSpareHost) {
    g_switchToSpareHost = false;
    g_downloadManager->SwitchToSpareHost();
  }
  ConnectReporter(*g_downloadManager);
  vmr::EngineStartInfo info{g_startParams.platform, g_startParams.gameName, g_startParams.testEnv};
  g_downloadManager->SetStartInfo(info);
  if (!g_downloadManager->InitNetwork()) return false;
  HWND notifyWindow = IsHosted() ? HostWindowHandle() : MainWindowHandle();
  if (!g_downloadManager->Open(notifyWindow, MainWindowHandle())) return RefuseDownload();  // the data folder
  SetHostWindowHandle(notifyWindow);
  PrepareLaunch(notifyWindow);
  return g_downloadManager->StartEntryGame(LaunchGameProgram);
}

// Orderly: the manager's connections are shut and its threads waited for, then it
// goes, then Winsock. A manager whose thread did not end in time is left to the
// process's end with its Winsock reference, rather than pulled from under that thread.
void StopDownload() {
  if (!g_downloadManager) return;
  g_downloadManager->Shutdown();
  g_downloadManager->MarkStopped();
  g_lastSwitches = g_downloadManager->Run().m_switches;
  g_lastOldEnvironment = g_downloadManager->Run().m_bOldEnvironment;
  if (g_downloadManager->WaitStopped()) {
    delete g_downloadManager;
    WSACleanup();
  }
  g_downloadManager = nullptr;
}

void SwitchDownloadToSpareHost() { g_switchToSpareHost = true; }

bool DownloadInOldEnvironment() {
  return g_downloadManager ? g_downloadManager->Run().m_bOldEnvironment : g_lastOldEnvironment;
}

void LogIntoGameStep() {
  common::PivotalLogf(common::kPivotalLongLine, "[step-0]: call intogame process, pid = [%s], gamename = [%s].\n",
              g_startParams.platform, g_startParams.gameName);
}

}  // namespace launcher
