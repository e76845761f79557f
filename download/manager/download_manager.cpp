#include "download/manager/download_manager.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "download/catalog/download_list.h"
#include "download/config/config_files.h"
#include "download/config/engine_paths.h"
#include "download/config/engine_state.h"
#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "download/config/host_config.h"
#include "download/transfer/http_download.h"
#include "download/config/named_logs.h"
#include "common/log/pivotal_log.h"
#include "download/manager/process_closer.h"
#include "download/catalog/progress_math.h"
#include "download/manager/version_file.h"

namespace vmr {
namespace {

// "版本文件更新失败，请关闭游戏重新下载！"
const char kVersionFileFailedText[] =
    "\xb0\xe6\xb1\xbe\xce\xc4\xbc\xfe\xb8\xfc\xd0\xc2\xca\xa7\xb0\xdc\xa3\xac\xc7\xeb\xb9\xd8"
    "\xb1\xd5\xd3\xce\xcf\xb7\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1";
// "资源列表文件更新失败，请关闭游戏重新下载！"
const char kCatalogFailedText[] =
    "\xd7\xca\xd4\xb4\xc1\xd0\xb1\xed\xce\xc4\xbc\xfe\xb8\xfc\xd0\xc2\xca\xa7\xb0\xdc\xa3\xac"
    "\xc7\xeb\xb9\xd8\xb1\xd5\xd3\xce\xcf\xb7\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1";
const char kMessageCaption[] = "Vexo";

// Stages of WM_HOST_STATUS wParam 0.
enum Stage { kStageVersionFile = 0, kStageUpdatingFiles = 1, kStageFinished = 2, kStageCatalogs = 3 };

// How long the destructor lets the entry-game thread finish before ending it by force.
// Every wait of the flow ends on m_bStop; only a synchronous transfer or the closing of a
// running game can hold it longer.
constexpr DWORD kEntryThreadGraceMs = 5000;

EngineReporterHooks g_reporter;  // main (SetReporterHooks), before any flow; read by flow and workers

// Waits for `thread` while answering messages sent to this thread's windows: in
// standalone mode the entry-game thread sends its progress to the main window, which
// is this (the main) thread, and must not be left hanging in SendMessage.
bool WaitForThreadServingSends(HANDLE thread, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    DWORD result = MsgWaitForMultipleObjects(1, &thread, FALSE, timeoutMs - elapsed, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0) return true;
    if (result != WAIT_OBJECT_0 + 1) return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // runs the sent ones
  }
}

// Display state of the transfer notifications: written by the workers under `lock`.
// Never destroyed: a worker that outlived its pool's stop may still take the lock
// while the process ends.
struct ProgressDisplay {
  common::CriticalSection lock;
  CycleState cycle;
  SpeedState speed;
};
ProgressDisplay& SharedProgressDisplay() {
  static ProgressDisplay* display = new ProgressDisplay;
  return *display;
}

void SetReporterSuppressed(bool suppressed) {
  if (g_reporter.setSuppressed) g_reporter.setSuppressed(suppressed);
}

HWND MainWindow() { return g_mainWindow; }

bool Standalone() { return g_hostWindow != nullptr && g_hostWindow == g_mainWindow; }

// Flow messages: sent to the launcher's own window, posted to a plugin window.
void Notify(UINT message, WPARAM wParam, LPARAM lParam) {
  if (Standalone())
    SendMessageA(g_hostWindow, message, wParam, lParam);
  else
    PostMessageA(g_hostWindow, message, wParam, lParam);
}

void PostToHost(UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageA(g_hostWindow, message, wParam, lParam);
}

void NotifyStage(int stage, int overall, int files) {
  Notify(WM_HOST_STATUS, 0, stage);
  Notify(WM_HOST_PROGRESS, 0, overall);
  Notify(WM_HOST_PROGRESS, 1, files);
}

bool CanOpenForReading(const std::string& path) {
  common::ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

std::string CurrentDirectory() {
  char dir[MAX_PATH] = {};
  DWORD length = GetCurrentDirectoryA(MAX_PATH, dir);
  return (length && length < MAX_PATH) ? std::string(dir) : std::string();
}

int ReadVersion(const std::string& versionFile) { return ReadResourceVersion(versionFile.c_str()); }

void ReadServerGameName(const std::string& serverVersionFile) {
  ReadGameName(serverVersionFile.c_str(), g_szGameName, sizeof(g_szGameName));
}

bool CfgCatalogsSelected(const std::string& serverVersionFile) {
  return ReadConfigSuffixType(serverVersionFile.c_str()) == 1;
}

int TransferPriority(int fileType) {
  if (fileType >= 1 && fileType <= 4) return 1;
  if (fileType == 5 || fileType == 6) return 2;
  return 0;
}

}  // namespace

void SetMainWindow(HWND window) { g_mainWindow = window; }

void SetReporterHooks(const EngineReporterHooks& hooks) { g_reporter = hooks; }

DownloadManager::DownloadManager() {
  ResetEngineStateForNewManager();
  CloseAllNamedLogs();
  if (g_bPrintLog) common::PivotalLogf(common::kPivotalManagerLine, "New DownloadManager!\n");
}

DownloadManager::~DownloadManager() {
  m_bStop = true;
  if (m_hEntryThread.Valid()) {
    // A forced end is the last resort: the thread may hold a heap or file lock.
    if (!WaitForThreadServingSends(m_hEntryThread.Get(), kEntryThreadGraceMs))
      TerminateThread(m_hEntryThread.Get(), 0);
    m_hEntryThread.Reset();
  }
  m_pool.Stop();
  m_clientCatalog.SaveUnsaved();  // records of files stored since the last batch
  CloseAllNamedLogs();
  // Spelled as the log readers expect; do not correct.
  if (g_bPrintLog) common::PivotalLogf(common::kPivotalManagerLine, "Destory DownloadManager!\n");
}

void DownloadManager::SetStartInfo(const EngineStartInfo& info) {
  m_platform = info.platform ? info.platform : "";
  m_gameName = info.gameName ? info.gameName : "";
  m_nTestEnv = info.testEnv;
}

bool DownloadManager::InitNetwork() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  if (data.wVersion != MAKEWORD(2, 2)) {
    m_bRunning = false;
    WSACleanup();
    return false;
  }
  return true;
}

std::string DownloadManager::DataDir() const {
  char dir[MAX_PATH] = {};
  GetDataDir(sizeof(dir), dir);
  return dir;
}

bool DownloadManager::Open(HWND hostWindow) {
  g_hostWindow = hostWindow;
  g_strPlatform = m_platform;
  g_strGame = m_gameName;
  g_bOldEnvironment = false;
  m_bRunning = true;

  LoadHostConfig(m_nTestEnv);  // on failure the resource base keeps its value

  std::string dataDir = DataDir();
  g_nResourceVersion = ReadVersion(dataDir + "\\version.cfg");
  std::string serverVersionFile = dataDir + "\\DownloadCfg\\version.cfg";
  ReadServerGameName(serverVersionFile);
  if (CfgCatalogsSelected(serverVersionFile)) {
    SelectCatalogNames(true);
    if (!LoadCatalogs(dataDir, g_serverCatalog, m_clientCatalog)) SelectCatalogNames(false);
  } else {
    SelectCatalogNames(false);
  }
  return true;
}

bool DownloadManager::StartEntryGame(void (*onFinished)()) {
  m_nMode = 1;
  m_pfnOnFinished = onFinished;
  m_hEntryThread.Reset(CreateThread(nullptr, 0, EntryThread, this, CREATE_SUSPENDED, nullptr));
  if (!m_hEntryThread.Valid()) return false;
  ResumeThread(m_hEntryThread.Get());
  return true;
}

void DownloadManager::Shutdown() {
  m_bStop = true;
  m_pool.Stop();
  m_clientCatalog.SaveUnsaved();  // records of files stored since the last batch
}

void DownloadManager::SwitchToSpareHost() {
  g_bUseSpareHost = true;
  common::PivotalLogf(common::kPivotalShortLine, "=>[error]: switch to spare resource address...\n");
}

DWORD WINAPI DownloadManager::EntryThread(LPVOID self) {
  auto* manager = static_cast<DownloadManager*>(self);
  bool endLauncher = true;
  try {
    manager->RunEntryGame();
  } catch (...) {
  }
  manager->m_clientCatalog.SaveUnsaved();  // a flow that ended early records what is stored
  // A stopped manager is being replaced or ended by the shell: it must not end the
  // launcher on its own, nor must a failed version fetch, after which the shell's
  // restart on WM_HOST_NET_ERROR takes over.
  if (manager->m_bStop || manager->m_bVersionFetchFailed) endLauncher = false;
  if (endLauncher && !Standalone() && MainWindow()) PostMessageA(MainWindow(), WM_DESTROY, 0, 0);
  return 0;
}

void DownloadManager::WaitForCompleted(int count) {
  while (m_nCompleted != count && !m_bStop) Sleep(1);
  common::ScopedLock barrier(m_csProgress);  // the last counter's posts are out
}

void DownloadManager::RunEntryGame() {
  CloseProcessByName("Orvane.exe");
  CloseProcessByName("Orvdump.exe");
  BeginFlow();
  const std::string landerDir = CheckLanderFiles();
  const FlowPaths paths = MakeFlowPaths();
  if (!FetchServerVersionFile(paths)) return;
  const ResourceVersions versions = CompareResourceVersions(paths);
  PrepareTransfers(paths);
  if (!CatalogsCurrent(paths, versions) && !FetchCatalogs(versions.server)) return;
  if (!DownloadResourceFiles()) return;
  MakeServerVersionCurrent(paths);
  ReportFinished();
  SaveClientState(paths, landerDir);
  HandOverToLaunch();
}

void DownloadManager::BeginFlow() {
  SetReporterSuppressed(true);
  m_nCompleted = 0;
  // Spacing as the log readers expect; do not correct.
  common::PivotalLogf(common::kPivotalShortLine, "[step-3]: start entry game thread.(usesparehost=[%d])\n",
                      g_bUseSpareHost ? 1 : 0);
}

// Replaces no launcher file; the folder is remembered as the game's LanderDir.
std::string DownloadManager::CheckLanderFiles() {
  std::string landerDir = CurrentDirectory();
  common::PivotalLogf(common::kPivotalShortLine, "[step-4]: the lander file check finished.\n");
  return landerDir;
}

DownloadManager::FlowPaths DownloadManager::MakeFlowPaths() const {
  FlowPaths paths;
  paths.dataDir = DataDir();
  paths.clientVersionFile = paths.dataDir + "\\version.cfg";
  paths.serverVersionFile = paths.dataDir + "\\DownloadCfg\\version.cfg";
  return paths;
}

bool DownloadManager::FetchServerVersionFile(const FlowPaths& paths) {
  NotifyStage(kStageVersionFile, 0, 0);
  std::string versionUrl = g_strResHost + "DownloadCfg\\version.cfg";
  if (!FetchFile(versionUrl, paths.serverVersionFile)) {
    m_bVersionFetchFailed = true;
    common::PivotalLogf(common::kPivotalShortLine,
                        "=>[error]: download game version.cfg failed! (usesparehost=[%d])\n",
                        g_bUseSpareHost ? 1 : 0);
    common::PivotalLogf(common::kPivotalLongLine, "URL: %s", versionUrl.c_str());
    if (g_bUseSpareHost) MessageBoxA(nullptr, kVersionFileFailedText, kMessageCaption, MB_OK);
    return false;
  }
  WaitForCompleted(1);
  if (m_bStop) return false;
  Notify(WM_HOST_PROGRESS, 0, 100);
  Notify(WM_HOST_PROGRESS, 1, 100);
  return true;
}

DownloadManager::ResourceVersions DownloadManager::CompareResourceVersions(const FlowPaths& paths) {
  ResourceVersions versions;
  versions.server = ReadVersion(paths.serverVersionFile);
  versions.client = ReadVersion(paths.clientVersionFile);
  common::PivotalLogf(common::kPivotalShortLine,
                      "[step-5]: client resource version = [%d], server resource version = [%d].\n",
                      versions.client, versions.server);
  return versions;
}

// The server's version file names the game and the catalog variant of this run.
void DownloadManager::PrepareTransfers(const FlowPaths& paths) {
  ReadServerGameName(paths.serverVersionFile);
  m_pool.Start();
  SelectCatalogNames(CfgCatalogsSelected(paths.serverVersionFile));
}

// Any difference of versions, a lower server version included, fetches them again.
bool DownloadManager::CatalogsCurrent(const FlowPaths& paths, const ResourceVersions& versions) const {
  return versions.client == versions.server &&
         CanOpenForReading(paths.dataDir + "\\" + CatalogName(kServerCatalog)) &&
         CanOpenForReading(paths.dataDir + "\\" + CatalogName(kEntryList));
}

bool DownloadManager::FetchCatalogs(int serverVersion) {
  g_nResourceVersion = serverVersion;
  NotifyStage(kStageCatalogs, 0, 0);
  m_nCompleted = 0;
  m_nExpected = 2;
  const std::string serverCatalogName = CatalogName(kServerCatalog);
  const std::string entryListName = CatalogName(kEntryList);
  // Spacing as the log readers expect; do not correct.
  const struct {
    const std::string& name;
    const char* errorLine;
  } catalogs[] = {
      {serverCatalogName,
       "=>[error]: download srvresource.txt failed! (fileversion=[%d],usesparehost=[%d])\n"},
      {entryListName,
       "=>[error]: download entryresource.txt failed! (fileversion=[%d],usesparehost=[%d])\n"},
  };
  for (const auto& catalog : catalogs) {
    std::string url = g_strResHost + catalog.name;
    if (!RequestFile(url, catalog.name, catalog.name, m_pool, 0)) {
      common::PivotalLogf(common::kPivotalShortLine, catalog.errorLine, serverVersion,
                          g_bUseSpareHost ? 1 : 0);
      common::PivotalLogf(common::kPivotalLongLine, "URL: %s", url.c_str());
      if (g_bUseSpareHost) MessageBoxA(nullptr, kCatalogFailedText, kMessageCaption, MB_OK);
      return false;
    }
  }
  WaitForCompleted(2);
  return !m_bStop;
}

bool DownloadManager::DownloadResourceFiles() {
  SetReporterSuppressed(false);
  m_nCompleted = 0;
  int count = BuildDownloadList();
  m_nExpected = count;
  common::PivotalLogf(common::kPivotalShortLine,
                      "[step-6]: start load game resource file, file count = [%d].\n", count);
  int queued = 0;
  if (count >= 1) {
    PostToHost(WM_HOST_STATUS, 0, kStageUpdatingFiles);  // posted in both modes
    queued = RequestAll();
    if (g_reporter.setExpectedFiles) g_reporter.setExpectedFiles(queued);
  }
  WaitForCompleted(queued);
  return !m_bStop;
}

// The only place where the installed version becomes the server's.
void DownloadManager::MakeServerVersionCurrent(const FlowPaths& paths) {
  // Spelled as the log readers expect; do not correct.
  common::PivotalLogf(common::kPivotalShortLine, "[step-7]: resuorce files download finished.\n");
  MakeVersionLocal(paths.serverVersionFile.c_str(), paths.clientVersionFile.c_str());
}

void DownloadManager::ReportFinished() {
  Notify(WM_HOST_STATUS, 0, kStageFinished);
  Notify(WM_HOST_STATUS, 2, 100);
  Notify(WM_HOST_PROGRESS, 0, 100);
  Notify(WM_HOST_PROGRESS, 1, 100);
  m_nMode = 0;
  SetReporterSuppressed(false);
}

void DownloadManager::SaveClientState(const FlowPaths& paths, const std::string& landerDir) {
  m_clientCatalog.Save();
  WriteLanderDir(paths.dataDir.c_str(), landerDir.c_str());
}

void DownloadManager::HandOverToLaunch() {
  if (m_pfnOnFinished)
    m_pfnOnFinished();
  else
    PostToHost(WM_HOST_LAUNCH_GAME, 0, 0);
  if (g_reporter.isRunning && g_reporter.isRunning() && g_reporter.stop) g_reporter.stop();
}

bool DownloadManager::FetchFile(const std::string& url, const std::string& localPath) {
  HttpDownloadInfo info = {};
  common::CopyText(info.url, url.c_str());
  common::CopyText(info.localPath, localPath.c_str());
  info.localPathCapacity = sizeof(info.localPath);
  HttpDownload transfer;
  if (!transfer.Init(&info) || !transfer.Execute(0)) return false;
  ++m_nCompleted;
  return true;
}

bool DownloadManager::RequestFile(const std::string& url, const std::string& relativePath,
                                  const std::string& name, DownloadThreadPool& pool, int fileType) {
  common::PivotalLogf(common::kPivotalLongLine, "FileName=%s, FileType=%d\r\n", name.c_str(), fileType);
  std::string dataDir = DataDir();
  std::string localPath = dataDir + "\\" + relativePath;
  int version = g_nResourceVersion;
  int compressed = 1;

  bool isCatalog = relativePath == CatalogName(kServerCatalog) || relativePath == CatalogName(kEntryList);
  if (!isCatalog) {
    if (!g_serverCatalog.Load(dataDir + "\\" + CatalogName(kServerCatalog))) return false;
    std::string line;
    if (!g_serverCatalog.Get(relativePath, line)) {
      // Spelled as the log readers expect; do not correct.
      common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file can't found in srvresource.txt!\n");
      common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", relativePath.c_str());
      if (!m_firstCatalog.Load(kFirstCatalogName) || !m_firstCatalog.Get(relativePath, line)) return false;
    }
    CatalogRecord record(line);
    version = record.m_nVersion;
    compressed = record.m_nCompressed;
  }

  char downloadUrl[260];
  common::FormatText(downloadUrl, sizeof(downloadUrl), "%s.%s.%d.txf", url.c_str(), g_szGameName, version);

  char tracePath[260] = {};
  if (g_bPrintLog) {
    size_t slash = localPath.find_last_of('\\');
    std::string fileName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    common::FormatText(tracePath, sizeof(tracePath), "%s\\%s\\%s-download.log", dataDir.c_str(),
                   "DownloadTemp", fileName.c_str());
    if (FILE* trace = fopen(tracePath, "w")) fclose(trace);
  }

  std::unique_ptr<HttpDownloadInfo> info(new (std::nothrow) HttpDownloadInfo());
  if (!info) return false;
  common::CopyText(info->url, downloadUrl);
  common::CopyText(info->localPath, localPath.c_str());
  common::CopyText(info->tracePath, tracePath);
  info->localPathCapacity = sizeof(info->localPath);
  info->fileType = static_cast<uint32_t>(fileType);
  info->requestTick = GetTickCount();
  info->compressed = static_cast<uint32_t>(compressed);
  info->owned = 1;
  info->flags = HTTPDF_FLAG_NOTIFY;
  info->callback = &DownloadManager::OnDownloadNotify;
  info->callbackContext = this;

  std::unique_ptr<HttpDownload> transfer(new (std::nothrow) HttpDownload());
  if (!transfer) return false;
  AppendNamedLog("RequestDownFile.log", "%s\n\n", localPath.c_str());
  if (!transfer->Init(info.get())) return true;  // refused record: dropped
  info.release();  // the transfer owns it now

  int priority = TransferPriority(fileType);
  while (!pool.Push(priority, transfer.get())) {
    if (m_bStop) return true;
    Sleep(1);
  }
  transfer.release();  // the pool owns it now
  return true;
}

int DownloadManager::BuildDownloadList() {
  return vmr::BuildDownloadList(DataDir(), g_bOldEnvironment, g_serverCatalog, m_clientCatalog,
                                m_downloadList, m_upToDateList);
}

int DownloadManager::RequestAll() {
  int count = 0;
  for (const std::string& path : m_downloadList) {
    std::string url = g_strResHost + path;
    if (g_bPrintLog) {
      common::PivotalLogf(common::kPivotalLongLine, "  [step-6.1]: download start:%s\n", url.c_str());
    }
    if (RequestFile(url, path, path, m_pool, 0)) {
      ++count;
      if (g_bPrintLog) {
        common::PivotalLogf(common::kPivotalLongLine, "  [step-6.2]: download request:%s\n", url.c_str());
      }
    } else if (g_bPrintLog) {
      common::PivotalLogf(common::kPivotalLongLine, "  =>[error]: request error:%s\n", url.c_str());
    }
  }
  return count;
}

int DownloadManager::OnDownloadNotify(void* context, HttpDownloadNotify* notify) {
  try {
    if (!context || !notify) return 1;
    static_cast<DownloadManager*>(context)->HandleNotify(*notify);
    return 1;
  } catch (...) {
    return 0;
  }
}

void DownloadManager::HandleNotify(const HttpDownloadNotify& notify) {
  if (notify.kind == HTTPDF_STATUS_PROGRESS) {
    HandleProgress(notify.chunkBytes);
  } else if (notify.kind == HTTPDF_STATUS_COMPLETE || notify.kind == HTTPDF_STATUS_FAILED) {
    CountFinishedTransfer(notify);
    return;
  }
  const int expected = m_nExpected;
  if (expected != 0) PostToHost(WM_HOST_PROGRESS, 1, FilePercent(m_nCompleted, expected));
}

// The overall bar cycles with the bytes, whatever the file sizes; the speed is
// measured over intervals of a second.
void DownloadManager::HandleProgress(uint32_t chunkBytes) {
  ProgressDisplay& display = SharedProgressDisplay();
  uint32_t bar;
  int speedKB = 0;
  bool measured;
  {
    common::ScopedLock lock(display.lock);
    bar = AdvanceCycle(display.cycle, chunkBytes, &rand);
    measured = AdvanceSpeed(display.speed, chunkBytes, GetTickCount(), &speedKB);
  }
  PostToHost(WM_HOST_PROGRESS, 0, static_cast<LPARAM>(bar));
  if (measured) {
    m_nSpeedKB = speedKB;
    if (g_bPrintLog) PostToHost(WM_HOST_PROGRESS, 2, speedKB);
  }
}

void DownloadManager::CountFinishedTransfer(const HttpDownloadNotify& notify) {
  // Counting and its percentages are posted under the lock: the flow takes the same
  // lock once its wait has ended, so no file percentage can land after the end of the
  // flow and leave a stale figure on the host's panel.
  common::ScopedLock lock(m_csProgress);
  int completed = ++m_nCompleted;
  if (notify.kind == HTTPDF_STATUS_COMPLETE) RecordCompletedFile(notify, completed);
  const int expected = m_nExpected;
  if (expected != 0) {
    PostToHost(WM_HOST_PROGRESS, 1, FilePercent(completed, expected));
    if (notify.kind == HTTPDF_STATUS_COMPLETE) {
      PostToHost(WM_HOST_STATUS, 2, StatusPercent(completed, expected));
    }
    PostToHost(WM_HOST_PROGRESS, 1, FilePercent(m_nCompleted, expected));
  }
}

// Caller holds m_csProgress.
void DownloadManager::RecordCompletedFile(const HttpDownloadNotify& notify, int completed) {
  std::string relative = RelativeToDataDir(notify.localName ? notify.localName : "", DataDir().size());
  if (relative.empty()) return;
  std::string line;
  if (g_serverCatalog.Get(relative, line)) m_clientCatalog.Set(relative, line);
  // Spacing as the log readers expect; do not correct.
  AppendNamedLog("DownFileElapse.log", "[%s]\t\t\t\t\t DownTick = %d\r\n", relative.c_str(),
                 static_cast<int>(notify.elapsedMs));
  if (g_reporter.reportCompleted) g_reporter.reportCompleted(completed);
}

}  // namespace vmr
