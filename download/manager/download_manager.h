// vmr::DownloadManager: one update of the game installation.
// Created, driven and destroyed only by the shell's StartDownload/StopDownload on the
// main thread. Runs the update flow on its own entry-game thread; transfers run on
// the pool's workers and report back through OnDownloadNotify.
#pragma once
#include <windows.h>

namespace vmr {

// Start parameters the engine reads from the shell (copied by Open).
struct EngineStartInfo {
  const char* platform;  // key "pid"
  const char* gameName;  // key "game"
  int testEnv;           // non-zero: test resource hosts
};

class DownloadManager {
 public:
  DownloadManager();
  virtual ~DownloadManager();

  void SetStartInfo(const EngineStartInfo& info);  // before Open
  bool InitNetwork();
  bool Open(HWND hostWindow);
  bool StartEntryGame(void (*onFinished)());
  void Shutdown();
  void SwitchToSpareHost();

  bool m_bRunning = false;
};

// The launcher's own main window (receives WM_HOST_NET_ERROR); set by the shell.
void SetMainWindow(HWND window);

}  // namespace vmr
