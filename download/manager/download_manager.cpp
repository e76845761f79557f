#include "download/manager/download_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "download/catalog/catalog_names.h"
#include "download/catalog/catalog_record.h"
#include "download/catalog/download_list.h"
#include "download/config/config_files.h"
#include "download/config/engine_paths.h"
#include "download/config/engine_state.h"
#include "common/fixed_text.h"
#include "common/install_layout.h"
#include "common/joined_thread.h"
#include "common/host_messages.h"
#include "download/config/host_config.h"
#include "download/transfer/file_store.h"
#include "download/transfer/http_download.h"
#include "download/config/named_logs.h"
#include "common/log/pivotal_log.h"
#include "download/manager/manifest_check.h"
#include "download/trust/trust_record.h"
#include "download/manager/process_closer.h"
#include "download/catalog/progress_math.h"
#include "download/manager/version_file.h"
#include "download/config/net_error.h"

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

// How long a stop waits for the entry-game thread: every wait of the flow ends on the
// stop and a synchronous transfer is cancelled at once, but a message box of the flow
// is left to the user this long before the stop closes it (WM_QUIT ends its modal loop),
// and then as long again for the thread to end.
constexpr DWORD kEntryThreadGraceMs = 5000;

// Progress posts to the host window are at most this often (the last file's always
// goes out); the eye follows no faster, and each post crosses into another process.
constexpr DWORD kProgressPostIntervalMs = 60;

// True when a post is due by `last`, which it then moves to now.
bool PostDue(std::atomic<DWORD>& last) {
  const DWORD now = GetTickCount();
  DWORD before = last.load();
  if (now - before < kProgressPostIntervalMs) return false;
  return last.compare_exchange_strong(before, now);
}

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

void ReadServerGameName(const std::string& serverVersionFile, EngineRun& run) {
  ReadGameName(serverVersionFile.c_str(), run.m_szGameName, sizeof(run.m_szGameName));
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


DownloadManager::DownloadManager(const DebugSwitches& carried)
    : m_phaseEvent(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  m_run.m_switches = carried;
  CloseAllNamedLogs();
  if (m_run.m_switches.m_bPrintLog) common::PivotalLogf(common::kPivotalManagerLine, "New DownloadManager!\n");
}

DownloadManager::~DownloadManager() {
  Shutdown();
  if (!WaitStopped()) {
    // Never ended by force: a thread ended that way may hold the heap lock.
    common::PivotalLogf(common::kPivotalShortLine, "=>[error]: the download thread did not stop.\n");
  }
  m_clientCatalog->SaveUnsaved();  // records of files stored since the last batch
  CloseAllNamedLogs();
  // Spelled as the log readers expect; do not correct.
  if (m_run.m_switches.m_bPrintLog) common::PivotalLogf(common::kPivotalManagerLine, "Destory DownloadManager!\n");
}

void DownloadManager::SetStartInfo(const EngineStartInfo& info) {
  m_run.m_strPlatform = info.platform ? info.platform : "";
  m_run.m_strGame = info.gameName ? info.gameName : "";
  m_run.m_nTestEnv = info.testEnv;
}

void DownloadManager::SetReporterSuppressed(bool suppressed) const {
  if (m_reporter.setSuppressed) m_reporter.setSuppressed(suppressed);
}

bool DownloadManager::Standalone() const {
  return m_run.m_hostWindow != nullptr && m_run.m_hostWindow == m_run.m_mainWindow;
}

// Flow messages: sent to the launcher's own window, posted to a plugin window.
void DownloadManager::Notify(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (Standalone())
    SendMessageA(m_run.m_hostWindow, message, wParam, lParam);
  else
    PostMessageA(m_run.m_hostWindow, message, wParam, lParam);
}

void DownloadManager::PostToHost(UINT message, WPARAM wParam, LPARAM lParam) const {
  PostMessageA(m_run.m_hostWindow, message, wParam, lParam);
}

void DownloadManager::NotifyStage(int stage, int overall, int files) const {
  Notify(WM_HOST_STATUS, 0, stage);
  Notify(WM_HOST_PROGRESS, 0, overall);
  Notify(WM_HOST_PROGRESS, 1, files);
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

bool DownloadManager::Open(HWND hostWindow, HWND mainWindow) {
  m_run.m_hostWindow = hostWindow;
  m_run.m_mainWindow = mainWindow;
  m_run.m_bOldEnvironment = false;
  // Before the configuration creates anything: a folder above the installation is
  // never updated (the new environment's folder is the only one that can lie there).
  if (DataDirHoldsProgramFolder(m_run)) return false;
  m_bRunning = true;

  m_run.m_runTag = BeginNetErrorRun();

  // Once per run, from the program folder (the launcher has logged its problems).
  std::vector<std::string> problems;
  const common::InstallSettings settings = common::LoadInstallSettings(CurrentDirectory().c_str(), &problems);
  m_manifestPolicy = settings.manifestPolicy;
  m_publisherName = settings.publisherName;
  if (settings.keepAlive) m_idleConnections = std::make_shared<IdleConnections>();

  LoadHostConfig(m_run);  // on failure the resource base keeps its value

  char dir[MAX_PATH] = {};
  GetDataDir(m_run, sizeof(dir), dir);  // once per run: the environment is settled now
  m_run.m_dataDir = dir;
  LoadTrust();
  const std::string& dataDir = m_run.m_dataDir;
  m_run.m_nResourceVersion = ReadVersion(dataDir + "\\version.cfg");
  std::string serverVersionFile = dataDir + "\\" + common::kServedVersionFile;
  ReadServerGameName(serverVersionFile, m_run);
  if (CfgCatalogsSelected(serverVersionFile)) {
    m_catalogNames.Select(true);
    if (!LoadCatalogs(m_catalogNames, dataDir, *m_serverCatalog, *m_clientCatalog)) {
      m_catalogNames.Select(false);
      m_serverCatalog.reset(new SectionListFile);  // not half of one variant
    }
  } else {
    m_catalogNames.Select(false);
  }
  return true;
}

bool DownloadManager::StartEntryGame(void (*onFinished)()) {
  m_nMode = 1;
  m_pfnOnFinished = onFinished;
  m_hEntryThread.Reset(CreateThread(nullptr, 0, EntryThread, this, CREATE_SUSPENDED, &m_entryThreadId));
  if (!m_hEntryThread.Valid()) return false;
  ResumeThread(m_hEntryThread.Get());
  return true;
}

void DownloadManager::Shutdown() {
  m_bStop = true;
  if (m_stopEvent.Valid()) SetEvent(m_stopEvent.Get());
  if (m_phaseEvent.Valid()) SetEvent(m_phaseEvent.Get());
  m_syncGate.Cancel();  // a running FetchFile's connection is shut
  if (!m_pool.Stop()) m_bPoolEnded = false;
  if (m_idleConnections) m_idleConnections->Close();  // before Winsock is cleaned up
  {
    common::ScopedLock lock(m_csProgress);  // the flow may be replacing the object
    m_clientCatalog->SaveUnsaved();  // records of files stored since the last batch
  }
  SaveTrust();
}

bool DownloadManager::WaitStopped() {
  if (m_hEntryThread.Valid()) {
    if (!WaitForThreadServingSends(m_hEntryThread.Get(), kEntryThreadGraceMs)) {
      PostThreadMessageA(m_entryThreadId, WM_QUIT, 0, 0);  // closes a message box of the flow
      if (!WaitForThreadServingSends(m_hEntryThread.Get(), kEntryThreadGraceMs)) return false;
    }
    m_hEntryThread.Reset();
  }
  return m_bPoolEnded;
}

void DownloadManager::SwitchToSpareHost() {
  g_bUseSpareHost = true;
  common::PivotalLogf(common::kPivotalShortLine, "=>[error]: switch to spare resource address...\n");
}

DWORD WINAPI DownloadManager::EntryThread(LPVOID self) {
  auto* manager = static_cast<DownloadManager*>(self);
  // A message queue from the start: a stop's WM_QUIT then reaches a message box of the
  // flow even when it is posted before the box opens.
  MSG queue;
  PeekMessageA(&queue, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  bool endLauncher = true;
  try {
    manager->RunEntryGame();
  } catch (...) {
  }
  manager->m_clientCatalog->SaveUnsaved();  // a flow that ended early records what is stored
  manager->SaveTrust();
  // A stopped manager is being replaced or ended by the shell: it must not end the
  // launcher on its own, nor must a failed version fetch, after which the shell's
  // restart on WM_HOST_NET_ERROR takes over.
  if (manager->m_bStop || manager->m_bFlowFailed) endLauncher = false;
  HWND mainWindow = manager->m_run.m_mainWindow;
  if (endLauncher && !manager->Standalone() && mainWindow) PostMessageA(mainWindow, WM_DESTROY, 0, 0);
  return 0;
}

void DownloadManager::BeginPhase(int expected) {
  {
    common::ScopedLock lock(m_csBytes);
    m_phaseBytes = PhaseBytes();
    ++m_phaseSerial;
    m_lastStatusPercent = -1;
  }
  m_nCompleted = 0;
  m_nFailed = 0;
  m_nExpected = expected;
  m_nPhaseTarget = INT_MAX;
  m_lastFilePost = GetTickCount() - kProgressPostIntervalMs;
}

// Waits until `queued` transfers have completed, one has failed, or a stop. True only
// for the first: a failure ends the flow (the shell restarts the update).
bool DownloadManager::WaitForPhase(int queued) {
  m_nPhaseTarget = queued;
  while (!m_bStop && m_nFailed == 0 && m_nCompleted < queued) {
    WaitForSingleObject(m_phaseEvent.Get(), INFINITE);
    RequestDeltaFallbacks();
  }
  common::ScopedLock barrier(m_csProgress);  // the last counter's posts are out
  if (m_bStop) return false;
  if (m_nFailed == 0) return true;
  m_bFlowFailed = true;
  common::PivotalLogf(common::kPivotalShortLine,
                      "=>[error]: a file of this phase failed, the update stops. (completed=[%d])\n",
                      static_cast<int>(m_nCompleted));
  return false;
}

void DownloadManager::RunEntryGame() {
  CloseProcessByName("Orvane.exe");
  CloseProcessByName("Orvdump.exe");
  BeginFlow();
  const std::string landerDir = CheckLanderFiles();
  const FlowPaths paths = MakeFlowPaths();
  // Which files are on disk is read (only read) while the server's version is fetched
  // and checked; nothing of this run writes a resource file before the list is made.
  PresentFiles present;
  // The listing reads the names as they are now; the flow may select others meanwhile.
  const CatalogNames listedNames = m_catalogNames;
  common::JoinedThread listing(
      [&] { ListFoldersOfEntries(listedNames, paths.dataDir, m_run.m_bOldEnvironment, present); });
  if (!FetchServerVersionFile(paths)) return;
  const ResourceVersions versions = CompareResourceVersions(paths);
  PrepareTransfers(paths);
  if (!CheckManifest(paths, versions)) return;
  if (!CatalogsCurrent(paths, versions) && !FetchCatalogs(versions.server)) return;
  listing.Join();
  if (!DownloadResourceFiles(present)) return;
  MakeServerVersionCurrent(paths);
  ReportFinished();
  SaveClientState(paths, landerDir);
  HandOverToLaunch();
}

void DownloadManager::BeginFlow() {
  SetReporterSuppressed(true);
  BeginPhase(0);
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
  paths.dataDir = m_run.m_dataDir;
  paths.clientVersionFile = paths.dataDir + "\\version.cfg";
  paths.serverVersionFile = paths.dataDir + "\\" + common::kServedVersionFile;
  return paths;
}

bool DownloadManager::FetchServerVersionFile(const FlowPaths& paths) {
  NotifyStage(kStageVersionFile, 0, 0);
  std::string versionUrl = m_run.m_strResHost + common::kServedVersionFile;
  if (!FetchFile(versionUrl, paths.serverVersionFile, 0, kMaxVersionFileBytes)) {
    if (m_lastFetchError == HTTPDF_ERR_ABORTED) return false;  // stopped, not failed
    m_bFlowFailed = true;
    common::PivotalLogf(common::kPivotalShortLine,
                        "=>[error]: download game version.cfg failed! (usesparehost=[%d])\n",
                        g_bUseSpareHost ? 1 : 0);
    common::PivotalLogf(common::kPivotalLongLine, "URL: %s", versionUrl.c_str());
    if (g_bUseSpareHost) MessageBoxA(nullptr, kVersionFileFailedText, kMessageCaption, MB_OK);
    return false;
  }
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
  ReadServerGameName(paths.serverVersionFile, m_run);
  m_dataFolderKind = m_run.m_bOldEnvironment ? DataFolderKind::kProgramFolder
                                       : DataFolderKindOf(paths.dataDir, CurrentDirectory());
  m_pool.Start();
  const bool cfg = CfgCatalogsSelected(paths.serverVersionFile);
  if (cfg != m_catalogNames.IsCfg()) {
    // The catalogs Open loaded are the other variant's files: read this variant's on
    // first use, and record into its client catalog.
    common::ScopedLock lock(m_csProgress);
    m_clientCatalog->SaveUnsaved();
    m_clientCatalog.reset(new SectionListFile);
    m_serverCatalog.reset(new SectionListFile);
  }
  m_catalogNames.Select(cfg);
}

// The flow fails on a refusal (the manifest, a file it does not list, or a request too
// long for its fields): the shell's restart takes over, and tells the user at the end
// that the update could not be verified.
void DownloadManager::FailFlow() {
  m_bFlowFailed = true;
  PostNetError(m_run.m_mainWindow, m_run.m_runTag, kNetErrorRefused);
}

void DownloadManager::RefuseManifest(const char* format, ...) {
  char line[common::kPivotalLongLine];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  common::WritePivotalLog(line, sizeof line);
  FailFlow();
}

// The manifest of the server version and its signature, side by side with the
// version file. Missing: either answered 404 (an unsigned manifest proves nothing).
// The signature is asked for first: a host published without one is not asked for a
// manifest that would go unchecked.
DownloadManager::ManifestFetch DownloadManager::FetchManifestFiles(const std::string& manifestServed,
                                                                   const std::string& signatureServed) {
  for (const std::string& served : {signatureServed, manifestServed}) {
    const std::string url = m_run.m_strResHost + served;
    const size_t cap = served == signatureServed ? kMaxManifestSignatureBytes : kMaxManifestBytes;
    if (FetchFile(url, m_run.m_dataDir + "\\" + served, HTTPDF_FLAG_MISSING_IS_FINAL, cap)) continue;
    if (m_lastFetchError == HTTPDF_ERR_ABORTED || m_bStop) return ManifestFetch::kFailed;
    if (m_lastFetchError == HTTPDF_ERR_STATUS && m_lastFetchStatus == 404) return ManifestFetch::kMissing;
    m_bFlowFailed = true;  // the transfer has reported the network failure
    common::PivotalLogf(common::kPivotalShortLine, "=>[error]: download manifest failed! (usesparehost=[%d])\n",
                        g_bUseSpareHost ? 1 : 0);
    common::PivotalLogf(common::kPivotalLongLine, "URL: %s", url.c_str());
    if (g_bUseSpareHost) MessageBoxA(nullptr, kVersionFileFailedText, kMessageCaption, MB_OK);
    return ManifestFetch::kFailed;
  }
  return ManifestFetch::kFetched;
}

// Before any catalog or resource: the signed list of what the server version serves.
// A manifest that is present must pass under either policy; only its absence is
// tolerated, and only under "optional".
bool DownloadManager::CheckManifest(const FlowPaths& paths, const ResourceVersions& versions) {
  if (m_manifestPolicy == common::ManifestPolicy::kOff) {
    common::PivotalLogf(common::kPivotalShortLine, "[step-5.1]: manifest check is off.\n");
    return true;
  }
  const std::string gameName = m_run.m_szGameName;
  if (!IsValidManifestGameName(gameName)) {
    RefuseManifest("=>[error]: manifest refused: another game or version: the start command names game [%s], "
                   "version.cfg no valid game name\n",
                   m_run.m_strGame.c_str());
    return false;
  }
  const std::string manifestServed = ManifestServedPath(gameName, versions.server);
  const std::string signatureServed = ManifestSignatureServedPath(gameName, versions.server);
  // A signature stays in the data folder only beside a manifest that was accepted: it is
  // the sign of that acceptance should the trust record be lost (see LoadTrust).
  const auto dropFetched = [&] {
    DeleteFileA((paths.dataDir + "\\" + signatureServed).c_str());
    DeleteFileA((paths.dataDir + "\\" + manifestServed).c_str());
  };
  switch (FetchManifestFiles(manifestServed, signatureServed)) {
    case ManifestFetch::kFetched: break;
    case ManifestFetch::kFailed: dropFetched(); return false;
    case ManifestFetch::kMissing:
      dropFetched();
      if (m_manifestPolicy == common::ManifestPolicy::kRequired) {
        RefuseManifest("=>[error]: manifest missing, the update stops. (policy=required)\n");
        return false;
      }
      common::PivotalLogf(common::kPivotalShortLine,
                          "[step-5.1]: manifest missing, files are not checked. (policy=optional)\n");
      return true;
  }
  if (m_bStop) return false;

  ManifestCheckInput input;
  input.manifestPath = paths.dataDir + "\\" + manifestServed;
  input.signaturePath = paths.dataDir + "\\" + signatureServed;
  input.versionFilePath = paths.serverVersionFile;
  input.publisherName = m_publisherName;
  input.gameName = gameName;
  input.startGame = m_run.m_strGame;
  input.serverVersion = versions.server;
  input.clientVersion = versions.client;
  input.highestAccepted = m_trust.Record().HighestVersion(m_run.m_strGame);
  ManifestCheck check = CheckFetchedManifest(input);
  if (check.verdict != ManifestVerdict::kChecked) dropFetched();
  switch (check.verdict) {
    case ManifestVerdict::kRefused:
      RefuseManifest("=>[error]: manifest refused: %s\n", check.reason.c_str());
      return false;
    case ManifestVerdict::kRollback:
      if (check.floor == versions.client) {
        RefuseManifest("=>[error]: manifest version [%d] is lower than the installed [%d], refused.\n",
                       check.manifest->version, versions.client);
      } else {
        RefuseManifest("=>[error]: manifest version [%d] is lower than the accepted [%d], refused.\n",
                       check.manifest->version, check.floor);
      }
      return false;
    case ManifestVerdict::kChecked:
      break;
  }
  common::PivotalLogf(common::kPivotalShortLine, "[step-5.1]: manifest checked. (version=[%d],files=[%d])\n",
                      check.manifest->version, static_cast<int>(check.manifest->Entries().size()));
  RecordAcceptedManifest(*check.manifest);
  m_manifest = std::move(check.manifest);
  m_deltaTargets.reset(new DeltaTargets(*m_manifest));
  // The accepted signature of this version stays (LoadTrust reads it as the sign of an
  // acceptance); those of other versions are no longer needed.
  const int removed = RemoveOtherManifests(paths.dataDir, gameName, versions.server);
  if (removed > 0)
    common::PivotalLogf(common::kPivotalShortLine, "[step-5.1]: manifests of other versions removed. (files=[%d])\n",
                        removed);
  return true;
}

// The data folder's trust record, and the policy it raises: once a signed manifest was
// accepted here, one is required. A record that is lost or cannot be read never lowers
// the policy without a word.
void DownloadManager::LoadTrust() {
  const TrustStoreState state = m_trust.Load(m_run.m_dataDir);
  bool signedBefore = m_trust.Record().signedBefore;
  if (state == TrustStoreState::kUnreadable) {
    signedBefore = true;
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: trust record unreadable, a signed manifest is required. (%s)\n",
                        m_trust.Path().c_str());
  } else if (state == TrustStoreState::kFresh && DataFolderHeldSignedManifest(m_run.m_dataDir)) {
    signedBefore = true;
    common::PivotalLogf(common::kPivotalLongLine,
                        "=>[error]: trust record missing, but a signed manifest was fetched here before: a signed "
                        "manifest is required. (%s)\n",
                        m_trust.Path().c_str());
  }
  if (signedBefore && m_manifestPolicy == common::ManifestPolicy::kOptional) {
    m_manifestPolicy = common::ManifestPolicy::kRequired;
    common::PivotalLogf(common::kPivotalShortLine, "[step-2.1]: a signed manifest was accepted here before: it is required.\n");
  }
}

// Saved before any file of the version is fetched: from now on this folder takes no
// update without a signed manifest, nor one below this version.
void DownloadManager::RecordAcceptedManifest(const Manifest& manifest) {
  TrustRecord& record = m_trust.Record();
  if (record.signedBefore && record.HighestVersion(m_run.m_strGame) >= manifest.version) return;
  record.signedBefore = true;
  record.RaiseVersion(m_run.m_strGame, manifest.version);
  m_bTrustChanged = true;
  SaveTrust();
}

// The manifest's entry of a resource as its server catalog record names it; null when
// the catalog or the manifest has none.
const ManifestEntry* DownloadManager::ManifestEntryOf(const std::string& relativePath) const {
  std::string line;
  if (!m_manifest || !m_serverCatalog->Get(relativePath, line)) return nullptr;
  const CatalogRecord record(line);
  return m_manifest->Find(common::ServedName(relativePath, m_run.m_szGameName, record.m_nVersion));
}

// A file its catalog records call current counts only when its content is the checked
// manifest's: recorded as checked with that digest, or hashed now. Flow thread, before
// any transfer of the file phase.
bool DownloadManager::ConfirmCurrentFile(const std::string& relativePath) {
  if (!m_manifest) return true;
  const ManifestEntry* entry = ManifestEntryOf(relativePath);
  if (entry == nullptr) return false;  // fetched, and refused there with its own line
  const Sha256Digest& digest = entry->packed ? entry->unpackedDigest : entry->servedDigest;
  if (m_trust.Record().Verified(relativePath, digest)) return true;
  const uint64_t size = entry->packed ? entry->unpackedSize : entry->servedSize;
  if (FileMatches(m_run.m_dataDir + "\\" + relativePath, size, digest)) {
    m_trust.Record().SetVerified(relativePath, digest);
    m_bTrustChanged = true;
    return true;
  }
  common::PivotalLogf(common::kPivotalLongLine, "=>[error]: local file differs from the manifest, fetched again: %s\n",
                      relativePath.c_str());
  return false;
}

void DownloadManager::SaveTrust() {
  common::ScopedLock lock(m_csProgress);
  if (!m_bTrustChanged) return;
  if (!m_trust.Save()) {
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: trust record not saved. (%s)\n", m_trust.Path().c_str());
    return;
  }
  m_bTrustChanged = false;
}

// Catalogs stored by an earlier run count only when they are the ones the checked
// manifest names: an unchecked run may have stored anything.
bool DownloadManager::LocalCatalogsMatchManifest(const FlowPaths& paths, int serverVersion) const {
  if (!m_manifest) return true;
  for (CatalogId id : {kServerCatalog, kEntryList}) {
    const std::string name = m_catalogNames.Name(id);
    const ManifestEntry* entry =
        m_manifest->Find(common::ServedName(name, m_run.m_szGameName, serverVersion));
    if (entry == nullptr || !entry->packed) return false;
    if (!FileMatches(paths.dataDir + "\\" + name, entry->unpackedSize, entry->unpackedDigest)) return false;
  }
  return true;
}

// Any difference of versions, a lower server version included, fetches them again.
bool DownloadManager::CatalogsCurrent(const FlowPaths& paths, const ResourceVersions& versions) const {
  return versions.client == versions.server &&
         CanOpenForReading(paths.dataDir + "\\" + m_catalogNames.Name(kServerCatalog)) &&
         CanOpenForReading(paths.dataDir + "\\" + m_catalogNames.Name(kEntryList)) &&
         LocalCatalogsMatchManifest(paths, versions.server);
}

bool DownloadManager::FetchCatalogs(int serverVersion) {
  m_run.m_nResourceVersion = serverVersion;
  NotifyStage(kStageCatalogs, 0, 0);
  BeginPhase(2);
  const std::string serverCatalogName = m_catalogNames.Name(kServerCatalog);
  const std::string entryListName = m_catalogNames.Name(kEntryList);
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
    std::string url = m_run.m_strResHost + catalog.name;
    if (!RequestFile(url, catalog.name, catalog.name, m_pool, 0)) {
      common::PivotalLogf(common::kPivotalShortLine, catalog.errorLine, serverVersion,
                          g_bUseSpareHost ? 1 : 0);
      common::PivotalLogf(common::kPivotalLongLine, "URL: %s", url.c_str());
      if (g_bUseSpareHost) MessageBoxA(nullptr, kCatalogFailedText, kMessageCaption, MB_OK);
      return false;
    }
  }
  if (!WaitForPhase(2)) return false;
  // The catalog just fetched replaces the one in memory, which is read again on first use.
  m_serverCatalog.reset(new SectionListFile);
  return true;
}

bool DownloadManager::DownloadResourceFiles(PresentFiles& present) {
  SetReporterSuppressed(false);
  BeginPhase(0);
  int count = BuildDownloadList(present);
  if (count == kDropNotSaved || count == kCatalogsNotLoaded) {
    // No list could be judged, or old records of the files to fetch are still on disk:
    // nothing may be fetched, and the version must not be made current.
    m_bFlowFailed = true;
    PostNetError(m_run.m_mainWindow, m_run.m_runTag, kNetErrorNetwork);
    return false;
  }
  m_nExpected = count;
  common::PivotalLogf(common::kPivotalShortLine,
                      "[step-6]: start load game resource file, file count = [%d].\n", count);
  int queued = 0;
  if (count >= 1) {
    PostToHost(WM_HOST_STATUS, 0, kStageUpdatingFiles);  // posted in both modes
    queued = RequestAll();
    if (m_reporter.setExpectedFiles) m_reporter.setExpectedFiles(queued);
  }
  const bool waited = WaitForPhase(queued);
  ReportDeltas();
  if (!waited) return false;
  // A refused entry is a file the update could not deliver: no success, and the
  // shell's restart rule tells the user in the end.
  if (!m_refusedList.empty()) {
    m_bFlowFailed = true;  // the restart takes over; the launcher must not end here
    PostNetError(m_run.m_mainWindow, m_run.m_runTag, kNetErrorRefused);
    return false;
  }
  return true;
}

// The only place where the installed version becomes the server's.
void DownloadManager::MakeServerVersionCurrent(const FlowPaths& paths) {
  // Spelled as the log readers expect; do not correct.
  common::PivotalLogf(common::kPivotalShortLine, "[step-7]: resuorce files download finished.\n");
  const FlushTotals flushed = FileFlushTotals();  // what the bytes-before-records order cost
  common::PivotalLogf(common::kPivotalShortLine, "    files flushed before their rename: [%llu] in [%llu] ms.\n",
                      static_cast<unsigned long long>(flushed.files),
                      static_cast<unsigned long long>(flushed.microseconds / 1000));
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
  m_clientCatalog->Save();
  SaveTrust();
  WriteLanderDir(paths.dataDir.c_str(), landerDir.c_str());
}

void DownloadManager::HandOverToLaunch() {
  if (m_pfnOnFinished)
    m_pfnOnFinished();
  else
    PostToHost(WM_HOST_LAUNCH_GAME, 0, 0);
  if (m_reporter.isRunning && m_reporter.isRunning() && m_reporter.stop) m_reporter.stop();
}

bool DownloadManager::FetchFile(const std::string& url, const std::string& localPath, uint32_t flags,
                                size_t maxBodySize) {
  m_lastFetchError = HTTPDF_ERR_INVALID;
  m_lastFetchStatus = 0;
  if (RefuseTooLong("address", url, sizeof(HttpDownloadInfo::url)) ||
      RefuseTooLong("path", localPath, sizeof(HttpDownloadInfo::localPath))) {
    // No transfer ran to report it: the restart must still hear of the failure.
    PostNetError(m_run.m_mainWindow, m_run.m_runTag, kNetErrorNetwork);
    return false;
  }
  HttpDownloadInfo info = {};
  common::CopyText(info.url, url.c_str());
  common::CopyText(info.localPath, localPath.c_str());
  info.localPathCapacity = sizeof(info.localPath);
  info.runTag = m_run.m_runTag;
  info.netErrorHook = &DownloadManager::OnNetError;
  info.netErrorContext = this;
  info.printLog = m_run.m_switches.m_bPrintLog ? 1 : 0;
  info.flags = flags;
  info.maxBodySize = maxBodySize;
  HttpDownload transfer;
  transfer.AttachCancelGate(&m_syncGate);
  if (m_idleConnections) transfer.ReuseConnections(m_idleConnections);
  const bool fetched = transfer.Init(&info) && transfer.Execute(0);
  m_lastFetchError = info.error;
  m_lastFetchStatus = info.httpStatus;
  if (!fetched) return false;
  ++m_nCompleted;
  return true;
}

// A text that does not fit its field of the request is refused, never cut: a cut path
// or address names another file.
bool DownloadManager::RefuseTooLong(const char* what, const std::string& text, size_t limit) const {
  if (text.size() < limit) return false;
  common::PivotalLogf(common::kPivotalShortLine, "=>[error]: resource %s too long, refused! (length=[%d])\n",
                      what, static_cast<int>(text.size()));
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", text.c_str());
  return true;
}

bool DownloadManager::RequestFile(const std::string& url, const std::string& relativePath,
                                  const std::string& name, DownloadThreadPool& pool, int fileType,
                                  TransferPlan* plan, bool wholeOnly) {
  common::PivotalLogf(common::kPivotalLongLine, "FileName=%s, FileType=%d\r\n", name.c_str(), fileType);
  const std::string& dataDir = m_run.m_dataDir;
  std::string localPath = dataDir + "\\" + relativePath;
  int version = m_run.m_nResourceVersion;
  int compressed = 1;
  bool checkSizes = false;
  uint64_t expectedSize = 0, expectedDataSize = 0;

  bool isCatalog = relativePath == m_catalogNames.Name(kServerCatalog) || relativePath == m_catalogNames.Name(kEntryList);
  if (!isCatalog) {
    if (!m_serverCatalog->Load(dataDir + "\\" + m_catalogNames.Name(kServerCatalog))) return false;
    std::string line;
    if (!m_serverCatalog->Get(relativePath, line)) {
      // Spelled as the log readers expect; do not correct.
      common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file can't found in srvresource.txt!\n");
      common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", relativePath.c_str());
      if (!m_firstCatalog.Load(kFirstCatalogName) || !m_firstCatalog.Get(relativePath, line)) return false;
    }
    CatalogRecord record(line);
    version = record.m_nVersion;
    compressed = record.m_nCompressed;
    // What the host serves and what it unpacks to must be what the record names.
    checkSizes = true;
    expectedSize = static_cast<uint64_t>(record.TransferSize());
    expectedDataSize = static_cast<uint64_t>(record.m_nPlainSize);
  }

  const std::string downloadUrl = common::ServedName(url, m_run.m_szGameName, version);
  // A file refused here is one the update cannot deliver: it fails the flow.
  const auto refuse = [&] {
    if (!isCatalog) m_refusedList.push_back(relativePath);
    FailFlow();
    return false;
  };
  if (RefuseTooLong("address", downloadUrl, sizeof(HttpDownloadInfo::url)) ||
      RefuseTooLong("path", localPath, sizeof(HttpDownloadInfo::localPath)))
    return refuse();
  const ManifestEntry* listed = nullptr;
  if (m_manifest) {
    listed = ListedInManifest(downloadUrl);
    if (listed == nullptr) return refuse();
    // The signed served size; a catalog's unpacked size too (a resource's stays the
    // catalog record's, and the catalog is checked).
    expectedSize = listed->servedSize;
    if (isCatalog) {
      checkSizes = listed->packed == (compressed != 0);
      expectedDataSize = listed->unpackedSize;
    }
  }

  // A delta that rebuilds the file from the one on disk, when the manifest lists one.
  DeltaChoice delta;
  if (listed != nullptr && !isCatalog && !wholeOnly) {
    const std::string served = downloadUrl.substr(m_run.m_strResHost.size());
    delta = ChooseDelta(relativePath, served, *listed, expectedDataSize);
  }
  const std::string requestUrl = delta.delta ? m_run.m_strResHost + delta.delta->servedPath : downloadUrl;
  if (delta.delta && RefuseTooLong("address", requestUrl, sizeof(HttpDownloadInfo::url))) delta = DeltaChoice();

  std::string tracePath;
  if (m_run.m_switches.m_bPrintLog) {
    size_t slash = localPath.find_last_of('\\');
    std::string fileName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    tracePath = dataDir + "\\DownloadTemp\\" + fileName + "-download.log";
    if (tracePath.size() >= sizeof(HttpDownloadInfo::tracePath)) {
      tracePath.clear();  // no trace rather than one under a cut name
    } else if (FILE* trace = fopen(tracePath.c_str(), "w")) {
      fclose(trace);
    }
  }

  std::unique_ptr<HttpDownloadInfo> info(new (std::nothrow) HttpDownloadInfo());
  if (!info) return false;
  common::CopyText(info->url, downloadUrl.c_str());
  common::CopyText(info->localPath, localPath.c_str());
  common::CopyText(info->tracePath, tracePath.c_str());
  common::CopyText(info->dataDir, dataDir.c_str());
  info->localPathCapacity = sizeof(info->localPath);
  info->fileType = static_cast<uint32_t>(fileType);
  info->requestTick = GetTickCount();
  info->compressed = static_cast<uint32_t>(compressed);
  info->owned = 1;
  info->flags = HTTPDF_FLAG_NOTIFY | (checkSizes ? HTTPDF_FLAG_CHECK_SIZES : 0);
  info->expectedSize = expectedSize;
  info->expectedDataSize = expectedDataSize;
  if (listed != nullptr) {
    info->flags |= HTTPDF_FLAG_CHECK_DIGEST;
    memcpy(info->expectedDigest, listed->servedDigest.data(), sizeof info->expectedDigest);
  }
  if (delta.delta) {
    common::CopyText(info->url, requestUrl.c_str());
    info->compressed = 0;
    info->flags |= HTTPDF_FLAG_DELTA | HTTPDF_FLAG_CHECK_SIZES | HTTPDF_FLAG_MISSING_IS_FINAL;
    info->expectedSize = delta.delta->servedSize;
    info->expectedDataSize = delta.resultSize;
    memcpy(info->expectedDigest, delta.delta->servedDigest.data(), sizeof info->expectedDigest);
    memcpy(info->expectedDataDigest, delta.resultDigest.data(), sizeof info->expectedDataDigest);
  }
  info->dataFolderKind = static_cast<uint32_t>(m_dataFolderKind);
  info->updatePhase = static_cast<uint32_t>(isCatalog ? UpdatePhase::kCatalogs : UpdatePhase::kResources);
  info->runTag = m_run.m_runTag;
  info->netErrorHook = &DownloadManager::OnNetError;
  info->netErrorContext = this;
  info->printLog = m_run.m_switches.m_bPrintLog ? 1 : 0;
  info->callback = &DownloadManager::OnDownloadNotify;

  std::unique_ptr<HttpDownload> transfer(new (std::nothrow) HttpDownload());
  if (!transfer) return false;
  if (m_idleConnections) transfer->ReuseConnections(m_idleConnections);
  if (delta.delta) transfer->ShareDeltaMemory(m_deltaMemory);
  AppendNamedLog(m_run.m_switches.m_bLogEnable, "RequestDownFile.log", "%s\n\n", localPath.c_str());
  // A refused record is not queued, so it must not be waited for.
  if (!transfer->Init(info.get())) return false;
  TransferPlan& counted = plan != nullptr ? *plan : NewTransferPlan(0);
  // A delta's plan is its own body; the whole file's, what is served less a kept part.
  const uint64_t plannedSize = delta.delta ? delta.delta->servedSize : expectedSize;
  SetPlannedBytes(counted, PlannedTransferBytes(plannedSize, transfer->KeptBytes()));
  info->callbackContext = &counted;
  info.release();  // the transfer owns it now
  if (delta.delta) {
    common::ScopedLock lock(m_csProgress);
    m_deltasRunning[localPath] = DeltaSizes{delta.delta->servedSize, listed->servedSize};
  }

  int priority = TransferPriority(fileType);
  while (!pool.Push(priority, transfer.get())) {
    if (m_bStop) return true;
    pool.WaitForRoom(m_stopEvent.Get(), 1000);
  }
  transfer.release();  // the pool owns it now
  return true;
}

// The manifest's entry of a request: the address's part after the resource host is the
// path as served. Null, logged, when it is not listed.
const ManifestEntry* DownloadManager::ListedInManifest(const std::string& downloadUrl) {
  const bool onHost = downloadUrl.compare(0, m_run.m_strResHost.size(), m_run.m_strResHost) == 0;
  const std::string served = onHost ? downloadUrl.substr(m_run.m_strResHost.size()) : downloadUrl;
  const ManifestEntry* entry = onHost ? m_manifest->Find(served) : nullptr;
  if (entry != nullptr) return entry;
  common::PivotalLogf(common::kPivotalShortLine, "=>[error]: file not in the manifest, refused!\n");
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", served.c_str());
  return nullptr;
}

// The delta of a resource to fetch, under the checked manifest: named by the content of
// the file on disk (recorded as checked, else hashed now), used when listed. The result
// must be the manifest's content (unpacked for a packed file) and the catalog's size.
DownloadManager::DeltaChoice DownloadManager::ChooseDelta(const std::string& relativePath,
                                                          const std::string& servedPath, const ManifestEntry& whole,
                                                          uint64_t catalogSize) {
  DeltaChoice choice;
  if (!m_deltaTargets || !m_deltaTargets->Any(servedPath)) return choice;
  choice.resultSize = whole.packed ? whole.unpackedSize : whole.servedSize;
  choice.resultDigest = whole.packed ? whole.unpackedDigest : whole.servedDigest;
  if (choice.resultSize != catalogSize || choice.resultSize >= kMaxDeltaFileSize) return choice;
  const std::string localPath = m_run.m_dataDir + "\\" + relativePath;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExA(localPath.c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || attributes.nFileSizeHigh != 0 ||
      attributes.nFileSizeLow >= kMaxDeltaFileSize) {
    return choice;
  }
  Sha256Digest base{};
  const auto recorded = m_deltaBases.find(TrustPathKey(relativePath));
  if (recorded != m_deltaBases.end()) {
    base = recorded->second;
  } else {
    uint64_t size = 0;
    if (!FileDigest(localPath, kMaxDeltaFileSize - 1, &size, &base)) return choice;
  }
  choice.delta = FindDelta(*m_manifest, servedPath, base);
  return choice;
}

// On a worker: a delta that was not applied counts as nothing; the flow requests the
// whole file in its place (the pool's room is not waited for here).
bool DownloadManager::TakeDeltaFallback(const HttpDownloadNotify& notify) {
  if (notify.kind != HTTPDF_STATUS_FAILED || notify.errorCode != HTTPDF_ERR_DELTA) return false;
  {
    common::ScopedLock lock(m_csProgress);
    const std::string localName = notify.localName ? notify.localName : "";
    m_deltasRunning.erase(localName);
    ++m_nDeltasFellBack;
    m_deltaFallbacks.push_back(RelativeToDataDir(localName, m_run.m_dataDir.size()));
  }
  SetEvent(m_phaseEvent.Get());
  return true;
}

// On the flow: the whole files of the deltas that fell back. One that cannot be
// requested fails the phase: it was counted among the queued ones.
void DownloadManager::RequestDeltaFallbacks() {
  std::vector<std::string> fallbacks;
  {
    common::ScopedLock lock(m_csProgress);
    fallbacks.swap(m_deltaFallbacks);
  }
  for (const std::string& path : fallbacks) {
    if (m_bStop) return;
    if (!path.empty() && RequestFile(m_run.m_strResHost + path, path, path, m_pool, 0, nullptr, true)) continue;
    common::ScopedLock lock(m_csProgress);
    ++m_nFailed;
    if (!m_bFlowFailed) PostNetError(m_run.m_mainWindow, m_run.m_runTag, kNetErrorNetwork);
  }
}

void DownloadManager::ReportDeltas() {
  common::ScopedLock lock(m_csProgress);
  if (m_nDeltasApplied + m_nDeltasFellBack == 0) return;
  common::PivotalLogf(common::kPivotalShortLine, "[step-6.4]: deltas: %d applied, %d fetched whole.\n",
                      m_nDeltasApplied, m_nDeltasFellBack);
}

int DownloadManager::BuildDownloadList(PresentFiles& present) {
  m_refusedList.clear();
  const int count = vmr::BuildDownloadList(m_catalogNames, m_run.m_dataDir, m_run.m_bOldEnvironment, *m_serverCatalog,
                                           *m_clientCatalog, m_downloadList, m_upToDateList, &m_refusedList, &present,
                                           [this](const std::string& path) { return ConfirmCurrentFile(path); });
  // A file about to be replaced is no longer the one that was checked; what it held is
  // kept for this run, to name the delta that rebuilds it.
  m_deltaBases.clear();
  const bool deltasListed = m_deltaTargets && !m_deltaTargets->Empty();
  for (const std::string& path : m_downloadList) {
    if (deltasListed) {
      const auto recorded = m_trust.Record().verifiedFiles.find(TrustPathKey(path));
      if (recorded != m_trust.Record().verifiedFiles.end()) m_deltaBases[recorded->first] = recorded->second;
    }
    if (m_trust.Record().Forget(path)) m_bTrustChanged = true;
  }
  SaveTrust();
  return count;
}

// The size a resource is served at, as its request will name it; 0 when the catalogs
// do not name it (it is then learnt from the answer).
uint64_t DownloadManager::ServedSizeOf(const std::string& relativePath) {
  std::string line;
  if (!m_serverCatalog->Load(m_run.m_dataDir + "\\" + m_catalogNames.Name(kServerCatalog)) ||
      !m_serverCatalog->Get(relativePath, line))
    return 0;
  if (m_manifest) {
    const ManifestEntry* entry = ManifestEntryOf(relativePath);
    return entry != nullptr ? entry->servedSize : 0;
  }
  return static_cast<uint64_t>(CatalogRecord(line).TransferSize());
}

int DownloadManager::RequestAll() {
  // Every file is planned before the first is queued: the percentage counts the whole
  // phase from its first byte (the queue holds only part of a large list).
  std::vector<TransferPlan*> plans;
  plans.reserve(m_downloadList.size());
  for (const std::string& path : m_downloadList) plans.push_back(&NewTransferPlan(ServedSizeOf(path)));
  int count = 0;
  for (size_t index = 0; index < m_downloadList.size(); ++index) {
    const std::string& path = m_downloadList[index];
    std::string url = m_run.m_strResHost + path;
    if (m_run.m_switches.m_bPrintLog) {
      common::PivotalLogf(common::kPivotalLongLine, "  [step-6.1]: download start:%s\n", url.c_str());
    }
    if (RequestFile(url, path, path, m_pool, 0, plans[index])) {
      ++count;
      if (m_run.m_switches.m_bPrintLog) {
        common::PivotalLogf(common::kPivotalLongLine, "  [step-6.2]: download request:%s\n", url.c_str());
      }
    } else {
      DropTransferPlan(*plans[index]);
      if (m_run.m_switches.m_bPrintLog)
        common::PivotalLogf(common::kPivotalLongLine, "  =>[error]: request error:%s\n", url.c_str());
    }
  }
  return count;
}

DownloadManager::TransferPlan& DownloadManager::NewTransferPlan(uint64_t plannedBytes) {
  common::ScopedLock lock(m_csBytes);
  m_plans.push_back(TransferPlan{this, m_phaseSerial, TransferBytes()});
  TransferPlan& plan = m_plans.back();
  vmr::PlanTransfer(m_phaseBytes, plan.bytes, plannedBytes);
  return plan;
}

void DownloadManager::SetPlannedBytes(TransferPlan& plan, uint64_t plannedBytes) {
  common::ScopedLock lock(m_csBytes);
  if (plan.phase == m_phaseSerial) vmr::PlanTransfer(m_phaseBytes, plan.bytes, plannedBytes);
}

void DownloadManager::DropTransferPlan(TransferPlan& plan) {
  common::ScopedLock lock(m_csBytes);
  if (plan.phase == m_phaseSerial) vmr::DropTransfer(m_phaseBytes, plan.bytes);
}

// The run's main window hears of the failure; the context is the manager of the run.
void DownloadManager::OnNetError(void* context, uint32_t runTag, unsigned kind) {
  if (context != nullptr) PostNetError(static_cast<DownloadManager*>(context)->m_run.m_mainWindow, runTag, kind);
}

int DownloadManager::OnDownloadNotify(void* context, HttpDownloadNotify* notify) {
  try {
    if (!context || !notify) return 1;
    TransferPlan& plan = *static_cast<TransferPlan*>(context);
    plan.manager->HandleNotify(plan, *notify);
    return 1;
  } catch (...) {
    return 0;
  }
}

void DownloadManager::HandleNotify(TransferPlan& plan, const HttpDownloadNotify& notify) {
  if (notify.kind == HTTPDF_STATUS_PROGRESS) {
    HandleProgress(plan, notify);
  } else if (notify.kind == HTTPDF_STATUS_COMPLETE || notify.kind == HTTPDF_STATUS_FAILED) {
    CountFinishedTransfer(plan, notify);
  }
}

// The phase's percentage (by bytes) on bar 1 and, when `withStatus` and it changed, as
// the status percentage. Posted under the lock, so a later figure never arrives first.
void DownloadManager::PostPhasePercent(int completed, int expected, bool withStatus) {
  common::ScopedLock lock(m_csBytes);
  const int percent = PhasePercent(m_phaseBytes, completed, expected);
  PostToHost(WM_HOST_PROGRESS, 1, percent);
  if (withStatus && percent != m_lastStatusPercent) {
    PostToHost(WM_HOST_STATUS, 2, percent);
    m_lastStatusPercent = percent;
  }
}

// The overall bar cycles with the bytes, whatever the file sizes; the phase's
// percentage counts them against the phase's plan; the speed is measured over
// intervals of a second. Posts are throttled; the counting is not.
void DownloadManager::HandleProgress(TransferPlan& plan, const HttpDownloadNotify& notify) {
  const uint32_t chunkBytes = notify.chunkBytes;
  {
    common::ScopedLock lock(m_csBytes);
    if (plan.phase == m_phaseSerial)
      AddReceived(m_phaseBytes, plan.bytes, chunkBytes, notify.answerBytes, notify.contentLength);
  }
  ProgressDisplay& display = SharedProgressDisplay();
  uint32_t bar;
  int speedKB = 0;
  bool measured;
  {
    common::ScopedLock lock(display.lock);
    bar = AdvanceCycle(display.cycle, chunkBytes, &rand);
    measured = AdvanceSpeed(display.speed, chunkBytes, GetTickCount(), &speedKB);
  }
  if (PostDue(m_lastBarPost)) {
    PostToHost(WM_HOST_PROGRESS, 0, static_cast<LPARAM>(bar));
    const int expected = m_nExpected;
    if (expected != 0) PostPhasePercent(m_nCompleted, expected, true);
  }
  if (measured) {
    m_nSpeedKB = speedKB;
    if (m_run.m_switches.m_bPrintLog) PostToHost(WM_HOST_PROGRESS, 2, speedKB);
  }
}

// Each transfer reports once: completed ones are recorded and counted, failed ones
// counted apart (they end the flow).
void DownloadManager::CountFinishedTransfer(TransferPlan& plan, const HttpDownloadNotify& notify) {
  if (TakeDeltaFallback(notify)) {
    // The delta's bytes are spent; the whole file comes with a plan of its own.
    common::ScopedLock bytesLock(m_csBytes);
    if (plan.phase == m_phaseSerial) FinishTransfer(m_phaseBytes, plan.bytes);
    return;
  }
  bool endsWait;
  {
    // Counting and its percentages are posted under the lock: the flow takes the same
    // lock once its wait has ended, so no file percentage can land after the end of the
    // flow and leave a stale figure on the host's panel.
    common::ScopedLock lock(m_csProgress);
    // A file whose recording fails counts once, as failed: the transfer has already
    // reported it complete and reports nothing more.
    const bool completedOne = notify.kind == HTTPDF_STATUS_COMPLETE && TryRecordCompletedFile(notify, m_nCompleted + 1);
    const int completed = completedOne ? ++m_nCompleted : static_cast<int>(m_nCompleted);
    if (!completedOne) ++m_nFailed;
    if (completedOne) {
      common::ScopedLock bytesLock(m_csBytes);
      if (plan.phase == m_phaseSerial) FinishTransfer(m_phaseBytes, plan.bytes);
    }
    const int expected = m_nExpected;
    const bool last = completed + m_nFailed >= expected;
    if (expected != 0 && (last || PostDue(m_lastFilePost))) PostPhasePercent(completed, expected, completedOne);
    endsWait = !completedOne || completed >= m_nPhaseTarget;
  }
  if (endsWait) SetEvent(m_phaseEvent.Get());
}

// Caller holds m_csProgress.
bool DownloadManager::TryRecordCompletedFile(const HttpDownloadNotify& notify, int completed) {
  try {
    RecordCompletedFile(notify, completed);
    return true;
  } catch (...) {
    common::PivotalLogf(common::kPivotalLongLine, "=>[error]: recording a downloaded file failed: %s\n",
                        notify.localName ? notify.localName : "");
    return false;
  }
}

// Caller holds m_csProgress.
void DownloadManager::RecordCompletedFile(const HttpDownloadNotify& notify, int completed) {
  std::string relative = RelativeToDataDir(notify.localName ? notify.localName : "", m_run.m_dataDir.size());
  if (relative.empty()) return;
  std::string line;
  if (m_serverCatalog->Get(relative, line)) m_clientCatalog->Set(relative, line);
  // Stored under the checked manifest's digest: what the next run need not hash again.
  if (const ManifestEntry* entry = ManifestEntryOf(relative)) {
    m_trust.Record().SetVerified(relative, entry->packed ? entry->unpackedDigest : entry->servedDigest);
    m_bTrustChanged = true;
  }
  const auto delta = m_deltasRunning.find(notify.localName ? notify.localName : "");
  if (delta != m_deltasRunning.end()) {
    ++m_nDeltasApplied;
    common::PivotalLogf(common::kPivotalLongLine, "[step-6.3]: delta applied: %s (%llu of %llu bytes)\n",
                        relative.c_str(), static_cast<unsigned long long>(delta->second.delta),
                        static_cast<unsigned long long>(delta->second.whole));
    m_deltasRunning.erase(delta);
  }
  // Spacing as the log readers expect; do not correct.
  AppendNamedLog(m_run.m_switches.m_bLogEnable, "DownFileElapse.log", "[%s]\t\t\t\t\t DownTick = %d\r\n", relative.c_str(),
                 static_cast<int>(notify.elapsedMs));
  if (m_reporter.reportCompleted) m_reporter.reportCompleted(completed);
}

}  // namespace vmr
