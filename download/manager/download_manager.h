// vmr::DownloadManager: one update of the game installation.
// Created, driven and destroyed only by the shell's StartDownload/StopDownload on the
// main thread. Runs the update flow on its own entry-game thread; transfers run on
// the pool's workers and report back through OnDownloadNotify. Owns its pool and its
// client and fallback catalogs; the server catalog is process-wide.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "download/transfer/download_thread_pool.h"
#include "download/transfer/http_download_info.h"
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
void SetReporterHooks(const EngineReporterHooks& hooks);  // main thread, before StartDownload

class DownloadManager {
 public:
  DownloadManager();
  virtual ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  void SetStartInfo(const EngineStartInfo& info);  // before Open
  bool InitNetwork();
  bool Open(HWND hostWindow);
  bool StartEntryGame(void (*onFinished)());
  void Shutdown();
  void SwitchToSpareHost();

  bool RequestFile(const std::string& url, const std::string& relativePath,
                   const std::string& name, DownloadThreadPool& pool, int fileType);
  bool FetchFile(const std::string& url, const std::string& localPath);
  int BuildDownloadList();
  int RequestAll();
  static int OnDownloadNotify(void* context, HttpDownloadNotify* notify);

  DownloadThreadPool m_pool;
  bool m_bRunning = false;
  SectionListFile m_clientCatalog;
  SectionListFile m_firstCatalog;
  int m_nTestEnv = 0;
  std::vector<std::string> m_downloadList;
  std::vector<std::string> m_upToDateList;
  CRITICAL_SECTION m_csProgress;
  std::atomic<int> m_nCompleted{0};  // polled by the entry-game thread without the lock
  void (*m_pfnOnFinished)() = nullptr;
  int m_nMode = 0;
  std::atomic<bool> m_bStop{false};
  HANDLE m_hEntryThread = nullptr;
  int m_nExpected = 0;
  int m_nSpeedKB = 0;

 private:
  static DWORD WINAPI EntryThread(LPVOID self);
  void RunEntryGame();
  void HandleNotify(const HttpDownloadNotify& notify);
  void WaitForCompleted(int count);
  std::string DataDir() const;

  std::string m_platform;
  std::string m_gameName;
  std::atomic<bool> m_bVersionFetchFailed{false};  // the shell's restart takes over
};

// The launcher's own main window (receives WM_HOST_NET_ERROR); set by the shell.
void SetMainWindow(HWND window);

}  // namespace vmr
