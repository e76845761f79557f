// vmr::DownloadManager: one update of the game installation.
// Created, driven and destroyed only by the shell's DownloadControl (Start/Stop) on the
// main thread. Runs the update flow on its own entry-game thread; transfers run on
// the pool's workers and report back through OnDownloadNotify, each exactly once
// (completed or failed). A failed transfer ends the flow before the installed version
// changes; the shell's restart (on WM_HOST_NET_ERROR, tagged with this run) takes over.
// Owns its pool and its catalogs; the server catalog is read afresh each run and after
// a new one is fetched.
//
// Stopping: Shutdown stops the flow and the pool (connections are shut, workers waited
// for), WaitStopped waits, bounded, for the entry-game thread; only when both ended may
// the manager be deleted and Winsock be cleaned up.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/critical_section.h"
#include "common/win_handle.h"
#include "common/settings/install_settings.h"
#include "download/config/engine_state.h"
#include "download/config/protected_files.h"
#include "download/manifest/delta_lookup.h"
#include "download/transfer/delta_memory.h"
#include "download/manifest/manifest.h"
#include "download/transfer/download_thread_pool.h"
#include "download/transfer/http_download_info.h"
#include "download/transfer/idle_connections.h"
#include "download/trust/trust_store.h"
#include "download/catalog/catalog_names.h"
#include "download/catalog/download_list.h"
#include "download/catalog/progress_math.h"
#include "download/catalog/section_list_file.h"

namespace vmr {

// Start parameters the engine reads from the shell (copied by Open).
struct EngineStartInfo {
  const char* platform;  // key "pid"
  const char* gameName;  // key "game"
  int testEnv;           // non-zero: test resource hosts
};

// The event reporter as the flow drives it; every hook may be null.
struct EngineReporterHooks {
  void (*setSuppressed)(bool suppressed) = nullptr;  // hold back events while updating
  void (*setExpectedFiles)(int count) = nullptr;
  void (*reportCompleted)(int count) = nullptr;      // emits download-progress events
  bool (*isRunning)() = nullptr;
  void (*stop)() = nullptr;
};

class DownloadManager {
 public:
  // `carried`: the debug switches the previous manager ended with (a configuration
  // that fails to read them keeps these).
  explicit DownloadManager(const DebugSwitches& carried = DebugSwitches());
  virtual ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  void SetStartInfo(const EngineStartInfo& info);  // before Open
  void SetReporterHooks(const EngineReporterHooks& hooks) { m_reporter = hooks; }  // before Open
  bool InitNetwork();
  // `hostWindow` receives the progress; `mainWindow`, the launcher's own (null: none),
  // the network failures and, at the end of a hosted flow, WM_DESTROY.
  bool Open(HWND hostWindow, HWND mainWindow);
  bool StartEntryGame(void (*onFinished)());
  void Shutdown();
  // The shell's stop, after Shutdown.
  void MarkStopped() { m_bRunning = false; }
  // After Shutdown: waits (bounded) for the entry-game thread. True when every thread
  // of this manager has ended, so that it may be deleted and Winsock cleaned up.
  bool WaitStopped();
  bool IsRunning() const { return m_bRunning; }
  // This run's context: what the shell carries to the next manager (the debug
  // switches) and to its restart rule (the environment). Main thread.
  const EngineRun& Run() const { return m_run; }
  void SwitchToSpareHost();

  // What the phase's percentage counts for one request: the bytes it is planned to
  // fetch and what it has fetched (download/catalog/progress_math.h). Made by the flow,
  // kept until the manager ends (a transfer may notify late), its bytes under m_csBytes.
  struct TransferPlan {
    DownloadManager* manager;
    uint32_t phase;  // the phase it was made in; it counts for no other
    TransferBytes bytes;
  };
  // A plan of `plannedBytes` in the current phase, made before its request is queued so
  // that the phase's total is known from its start.
  TransferPlan& NewTransferPlan(uint64_t plannedBytes);
  // Sets the bytes the request will fetch: its served size less a kept part it
  // continues, or the size of another body it asks for instead (a delta's own).
  void SetPlannedBytes(TransferPlan& plan, uint64_t plannedBytes);
  // The request was not queued: its bytes leave the phase.
  void DropTransferPlan(TransferPlan& plan);

  // `plan`: the request's plan made beforehand; null: one is made from the size it is
  // served at (0: learnt from the answer). `wholeOnly`: never a delta (the one a delta
  // fell back to).
  bool RequestFile(const std::string& url, const std::string& relativePath,
                   const std::string& name, DownloadThreadPool& pool, int fileType,
                   TransferPlan* plan = nullptr, bool wholeOnly = false);
  // `flags`: extra HTTPDF_FLAG_* of the request (HTTPDF_FLAG_MISSING_IS_FINAL).
  // `maxBodySize` (0: none) caps the body: a longer one fails the fetch.
  bool FetchFile(const std::string& url, const std::string& localPath, uint32_t flags = 0,
                 size_t maxBodySize = 0);
  int BuildDownloadList(PresentFiles& present);
  int RequestAll();
  static int OnDownloadNotify(void* context, HttpDownloadNotify* notify);
  // A transfer of run `runTag` failed for good: the window that restarts the update hears of it.
  static void OnNetError(void* context, uint32_t runTag, unsigned kind);

 private:
  // Files of one run of the flow, below the data directory.
  struct FlowPaths {
    std::string dataDir;
    std::string clientVersionFile;  // version.cfg: the installed version
    std::string serverVersionFile;  // DownloadCfg\version.cfg: the server's, once fetched
  };
  struct ResourceVersions {
    int client;
    int server;
  };

  static DWORD WINAPI EntryThread(LPVOID self);
  // Messages to the run's host window.
  bool Standalone() const;  // the host window is the launcher's own
  void Notify(UINT message, WPARAM wParam, LPARAM lParam) const;  // sent standalone, else posted
  void PostToHost(UINT message, WPARAM wParam, LPARAM lParam) const;
  void NotifyStage(int stage, int overall, int files) const;
  void SetReporterSuppressed(bool suppressed) const;
  // The update flow and its stages, in order, on the entry-game thread. A stage that
  // returns false has ended the flow.
  void RunEntryGame();
  void BeginFlow();
  std::string CheckLanderFiles();
  FlowPaths MakeFlowPaths() const;
  bool FetchServerVersionFile(const FlowPaths& paths);
  ResourceVersions CompareResourceVersions(const FlowPaths& paths);
  void PrepareTransfers(const FlowPaths& paths);
  bool CheckManifest(const FlowPaths& paths, const ResourceVersions& versions);
  enum class ManifestFetch { kFetched, kMissing, kFailed };
  ManifestFetch FetchManifestFiles(const std::string& manifestServed, const std::string& signatureServed);
  void RefuseManifest(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  bool LocalCatalogsMatchManifest(const FlowPaths& paths, int serverVersion) const;
  void LoadTrust();
  void RecordAcceptedManifest(const Manifest& manifest);
  const ManifestEntry* ManifestEntryOf(const std::string& relativePath) const;
  bool ConfirmCurrentFile(const std::string& relativePath);
  void SaveTrust();
  bool CatalogsCurrent(const FlowPaths& paths, const ResourceVersions& versions) const;
  bool FetchCatalogs(int serverVersion);
  bool DownloadResourceFiles(PresentFiles& present);
  void MakeServerVersionCurrent(const FlowPaths& paths);
  void ReportFinished();
  void SaveClientState(const FlowPaths& paths, const std::string& landerDir);
  void HandOverToLaunch();

  uint64_t ServedSizeOf(const std::string& relativePath);
  // Transfer notifications, on the workers.
  void HandleNotify(TransferPlan& plan, const HttpDownloadNotify& notify);
  void HandleProgress(TransferPlan& plan, const HttpDownloadNotify& notify);
  void CountFinishedTransfer(TransferPlan& plan, const HttpDownloadNotify& notify);
  void PostPhasePercent(int completed, int expected, bool withStatus);
  bool TryRecordCompletedFile(const HttpDownloadNotify& notify, int completed);  // false: it threw
  void RecordCompletedFile(const HttpDownloadNotify& notify, int completed);
  void BeginPhase(int expected);
  bool WaitForPhase(int queued);
  bool RefuseTooLong(const char* what, const std::string& text, size_t limit) const;
  const ManifestEntry* ListedInManifest(const std::string& downloadUrl);
  void FailFlow();
  // Deltas (download/manifest/delta_lookup.h).
  struct DeltaChoice {
    const ManifestEntry* delta = nullptr;  // null: the whole file
    uint64_t resultSize = 0;
    Sha256Digest resultDigest{};
  };
  DeltaChoice ChooseDelta(const std::string& relativePath, const std::string& servedPath, const ManifestEntry& whole,
                          uint64_t catalogSize);
  bool TakeDeltaFallback(const HttpDownloadNotify& notify);
  void RequestDeltaFallbacks();
  void ReportDeltas();

  // Threads: "main" is the shell's thread, "flow" the entry-game thread, "workers"
  // the pool's. Whatever the main thread writes before StartEntryGame is ordered
  // before the flow by the thread's creation; what the flow writes before it queues a
  // phase's transfers is ordered before the workers by the pool's lock.
  // Start parameters, configuration and windows of this run (see engine_state.h).
  EngineRun m_run;
  CatalogNames m_catalogNames;  // Open (main), then the flow before transfers are queued
  EngineReporterHooks m_reporter;  // main (SetReporterHooks), before Open; read by flow and workers
  DownloadThreadPool m_pool;  // Start: flow; Push: flow; Stop: main; its own locks
  bool m_bRunning = false;    // main only
  // The server catalog of this run: Open (main), replaced by the flow after a fetch or
  // when the catalog variant changes (no transfer runs then), read by the flow and the
  // workers; its own lock.
  std::unique_ptr<SectionListFile> m_serverCatalog{new SectionListFile};
  // Open (main), flow, workers (Set); its own lock. Replaced by the flow when the variant
  // changes, before any transfer, under m_csProgress, which Shutdown's save takes too.
  std::unique_ptr<SectionListFile> m_clientCatalog{new SectionListFile};
  SectionListFile m_firstCatalog;   // flow only (RequestFile); its own lock
  std::vector<std::string> m_downloadList;  // flow only
  std::vector<std::string> m_upToDateList;  // flow only
  std::vector<std::string> m_refusedList;   // flow only: entries that would overwrite our own files
  // Held by workers while they count a finished transfer and post its percentages;
  // the flow takes it once a wait has ended (see WaitForPhase).
  common::CriticalSection m_csProgress;
  // Completed and failed transfers of the phase. Workers increment under m_csProgress
  // and signal m_phaseEvent when the wait may end; the flow resets them between phases
  // (when no transfer of the phase runs), increments m_nCompleted in FetchFile and reads
  // them when woken.
  std::atomic<int> m_nCompleted{0};
  std::atomic<int> m_nFailed{0};
  common::ScopedHandle m_phaseEvent;  // auto-reset: the phase's wait may end, or stop
  // Completions that end the phase's wait: set by WaitForPhase before it looks at the
  // counters, so a worker signals only the completion that ends it (or a failure).
  std::atomic<int> m_nPhaseTarget{INT_MAX};
  common::ScopedHandle m_stopEvent;   // manual-reset: set by Shutdown
  CancelGate m_syncGate;              // FetchFile's transfer; Shutdown cancels it
  // [Download] KeepAlive: connections kept between transfers (Open, main; then every
  // transfer, by its own reference; Shutdown closes them). Null: one per file.
  std::shared_ptr<IdleConnections> m_idleConnections;
  // What the run's deltas may hold together while they are applied.
  std::shared_ptr<DeltaMemory> m_deltaMemory = std::make_shared<DeltaMemory>();
  void (*m_pfnOnFinished)() = nullptr;  // main, before the flow starts
  int m_nMode = 0;                      // main before the flow starts, then the flow
  std::atomic<bool> m_bStop{false};     // main; read by the flow and its push loop
  common::ScopedHandle m_hEntryThread;  // main only
  DWORD m_entryThreadId = 0;            // main only
  bool m_bPoolEnded = true;             // main only: the pool's workers ended at Shutdown
  // Written by the flow before a phase's transfers are queued; read by workers. Atomic:
  // a failed transfer notifies a second time, possibly after the flow moved on.
  std::atomic<int> m_nExpected{0};
  // The phase's bytes (progress by bytes) and the plans of its requests: the flow makes
  // and resets them, the workers count into them; all under m_csBytes, which is taken
  // after m_csProgress when both are held. The percentages are posted under it, so
  // that they reach the host in the order they were computed.
  common::CriticalSection m_csBytes;
  PhaseBytes m_phaseBytes;
  uint32_t m_phaseSerial = 0;
  int m_lastStatusPercent = -1;  // the last status percentage posted in this phase
  std::deque<TransferPlan> m_plans;
  std::atomic<int> m_nSpeedKB{0};  // workers, outside any lock: the last measurement wins
  // Ticks of the last overall-bar and file-count posts; the workers skip posts that come
  // sooner than kProgressPostIntervalMs after them (the last file's always goes out).
  std::atomic<DWORD> m_lastBarPost{0};
  std::atomic<DWORD> m_lastFilePost{0};

  // The flow ended on a failed transfer: the shell's restart takes over (flow only).
  std::atomic<bool> m_bFlowFailed{false};
  uint32_t m_lastFetchError = 0;  // flow: the record's error of the last FetchFile
  uint32_t m_lastFetchStatus = 0;  // flow: the HTTP status of the last FetchFile
  // [Verification] of settings.ini in the program folder: Open (main), read by the flow.
  common::ManifestPolicy m_manifestPolicy = common::ManifestPolicy::kOptional;
  std::string m_publisherName;
  // The checked manifest of this run (null: none checked): set by the flow before any
  // transfer is queued, read only by the flow afterwards.
  std::unique_ptr<const Manifest> m_manifest;
  DataFolderKind m_dataFolderKind = DataFolderKind::kOwnFolder;  // the flow, before transfers
  // What this data folder has learnt about trust (see download/trust/trust_store.h):
  // Open (main), then the flow; the workers record checked files under m_csProgress.
  TrustStore m_trust;
  bool m_bTrustChanged = false;  // the record differs from the one saved; as m_trust

  // Deltas of this run. The served paths the checked manifest lists deltas to: the flow,
  // with m_manifest. The contents recorded as checked of the files about to be fetched
  // (TrustPathKey -> digest), kept when the trust record forgets them: the flow only.
  std::unique_ptr<const DeltaTargets> m_deltaTargets;
  std::unordered_map<std::string, Sha256Digest> m_deltaBases;
  // Under m_csProgress: the deltas requested and not yet ended (local path -> delta and
  // whole served sizes), the files whose delta fell back (relative paths, for the flow
  // to request whole), and the counts of the run's summary line.
  struct DeltaSizes {
    uint64_t delta = 0;
    uint64_t whole = 0;
  };
  std::unordered_map<std::string, DeltaSizes> m_deltasRunning;
  std::vector<std::string> m_deltaFallbacks;
  int m_nDeltasApplied = 0;
  int m_nDeltasFellBack = 0;
};

}  // namespace vmr
