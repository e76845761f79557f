#include "launcher/shell/download_control.h"

#include <winsock2.h>
#include <windows.h>

#include <memory>

#include "launcher/report/data_report.h"
#include "download/manager/download_manager.h"
#include "launcher/launch/game_launch.h"
#include "common/install_layout.h"
#include "common/log/pivotal_log.h"
#include "launcher/core/start_params.h"
#include "launcher/shell/session.h"
#include "launcher/shell/shell_texts.h"
#include "launcher/shell/view_switch.h"

namespace launcher {
namespace {

using launcher::DataReport;

bool ReporterSuppressed() { return DataReport::Instance().IsSuppressed(); }
void ReportAtOnce(const char* name) { DataReport::Instance().ReportEvent(name, true); }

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

void DeleteHandOffFiles() {
  DeleteFileA(".\\DownloadTemp\\Orvsetup.exe");
  DeleteFileA(common::FreshLauncherPath(".").c_str());
}

}  // namespace

// What the launch routine reads; refreshed before every start because IntoGame may
// have changed the start parameters. Its hooks reach the session through the link:
// the update thread may outlive the session.
void DownloadControl::PrepareLaunch(HWND notifyWindow) {
  const StartParams& params = m_session.startParams;
  std::shared_ptr<SessionLink> link = m_session.Link();
  LaunchContext context;
  context.gameCommand = params.gameCommand;
  context.platform = params.platform;
  context.gameName = params.gameName;
  context.exeFile = params.exeFile;
  context.commandLine = params.commandLine;
  context.hosted = m_session.IsHosted();
  context.hostWindow = notifyWindow;
  context.mainWindow = m_session.mainWindow;
  context.markGameStarted = [link] { link->With([](Session& session) { session.gameStarted = true; }); };
  context.reporterSuppressed = ReporterSuppressed;
  context.reportEvent = ReportAtOnce;
  context.hideAllViews = [link] { link->With([](Session& session) { ShowView(session, 0); }); };
  SetLaunchContext(context);
}

// A download refused before it started ends the launcher through the box the user
// knows from giving up: a refusal that would repeat on every restart is not retried.
bool DownloadControl::Refuse() {
  Stop();
  MessageBoxA(nullptr, texts::kNetworkGiveUp, texts::kTipTitle, MB_OK);
  if (HWND mainWindow = m_session.mainWindow) PostMessageA(mainWindow, WM_CLOSE, 0, 0);
  return false;
}

// pid and game name the data folder and the server.ini section; whatever set them
// (start command, IntoGame), a download starts only with two plain folder names.
bool DownloadControl::StartValuesNameFolders() const {
  const StartParams& params = m_session.startParams;
  const char* key = !IsFolderValue(params.platform) ? "pid"
                    : !IsFolderValue(params.gameName) ? "game"
                                                      : nullptr;
  if (!key) return true;
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[fatal error]: start value \"%s\" names no folder, no update!\n", key);
  return false;
}

bool DownloadControl::Start() {
  if (m_downloadManager) return true;
  if (!StartValuesNameFolders()) return Refuse();
  DeleteHandOffFiles();
  m_lastOldEnvironment = false;
  try {
    m_downloadManager = new vmr::DownloadManager(m_lastSwitches);
  } catch (...) {
    // The pool's constructor fails with an exception; no manager then.
    m_downloadManager = nullptr;
    return false;
  }
  if (m_switchToSpareHost) {
    m_switchToSpareHost = false;
    m_downloadManager->SwitchToSpareHost();
  }
  ConnectReporter(*m_downloadManager);
  const StartParams& params = m_session.startParams;
  vmr::EngineStartInfo info{params.platform, params.gameName, params.testEnv};
  m_downloadManager->SetStartInfo(info);
  if (!m_downloadManager->InitNetwork()) return false;
  HWND mainWindow = m_session.mainWindow;
  HWND notifyWindow = m_session.IsHosted() ? m_session.HostWindowHandle() : mainWindow;
  if (!m_downloadManager->Open(notifyWindow, mainWindow)) return Refuse();  // the data folder
  m_session.SetHostWindowHandle(notifyWindow);
  PrepareLaunch(notifyWindow);
  return m_downloadManager->StartEntryGame(LaunchGameProgram);
}

// Orderly: the manager's connections are shut and its threads waited for, then it
// goes, then Winsock. A manager whose thread did not end in time is left to the
// process's end with its Winsock reference, rather than pulled from under that thread.
void DownloadControl::Stop() {
  if (!m_downloadManager) return;
  m_downloadManager->Shutdown();
  m_downloadManager->MarkStopped();
  m_lastSwitches = m_downloadManager->Run().m_switches;
  m_lastOldEnvironment = m_downloadManager->Run().m_bOldEnvironment;
  if (m_downloadManager->WaitStopped()) {
    delete m_downloadManager;
    WSACleanup();
  }
  m_downloadManager = nullptr;
}

bool DownloadControl::InOldEnvironment() const {
  return m_downloadManager ? m_downloadManager->Run().m_bOldEnvironment : m_lastOldEnvironment;
}

void DownloadControl::LogIntoGameStep() const {
  common::PivotalLogf(common::kPivotalLongLine, "[step-0]: call intogame process, pid = [%s], gamename = [%s].\n",
              m_session.startParams.platform, m_session.startParams.gameName);
}

}  // namespace launcher
