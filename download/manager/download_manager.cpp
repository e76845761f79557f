// Placeholder until the update flow lands: finishes at once.
#include "download_manager.h"

namespace vmr {

static HWND g_mainWindow;
void SetMainWindow(HWND window) { g_mainWindow = window; }

DownloadManager::DownloadManager() = default;
DownloadManager::~DownloadManager() = default;
void DownloadManager::SetStartInfo(const EngineStartInfo&) {}
bool DownloadManager::InitNetwork() { return true; }
bool DownloadManager::Open(HWND) { m_bRunning = true; return true; }
bool DownloadManager::StartEntryGame(void (*)()) {
  if (g_mainWindow) PostMessageA(g_mainWindow, WM_DESTROY, 0, 0);
  return true;
}
void DownloadManager::Shutdown() {}
void DownloadManager::SwitchToSpareHost() {}

}  // namespace vmr
