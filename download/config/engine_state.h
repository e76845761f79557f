// Process-wide state of the download engine: what must survive the re-creation of
// the download manager (spare-host flag, debug switches) and what the manager shares
// with the transfers and the shell. One instance per process.
//
// Threads: "main" is the shell's thread (manager construction, Open, the restart
// policy), "flow" the manager's entry-game thread, "workers" the pool's. No lock: the
// main thread writes only while no flow runs (before StartEntryGame, or once the old
// manager's flow has ended), which the thread's creation orders before the flow; the
// flow writes only what the flow alone reads; workers only read.
#pragma once
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vmr {

// Spare resource host in use; never cleared. Main (SwitchToSpareHost, Open); read by the flow.
extern bool g_bUseSpareHost;
// Old download environment (current-directory paths). Main (construction, Open); read
// by the flow, the workers (data directory) and the shell.
extern bool g_bOldEnvironment;
// Resource version appended to catalog URLs. Main (construction, Open), then the flow
// (a new server version); read by the flow.
extern int g_nResourceVersion;
constexpr size_t kGameNameSize = 32;
// GameName of version.cfg, default "kvrq". Main (Open), then the flow (the server's
// version file); read by the flow.
extern char g_szGameName[kGameNameSize];
extern bool g_bLogEnable;          // download_debug.ini LogEnable: named logs. Main (Open)
extern bool g_bPrintLog;           // download_debug.ini PrintLog: detailed logs. Main (Open)
extern std::string g_strPlatform;  // start parameter "pid". Main (construction, Open)
extern std::string g_strGame;      // start parameter "game". Main (construction, Open)
extern std::string g_strResHost;   // active resource base URL. Main (construction, Open)

#ifdef _WIN32
extern HWND g_hostWindow;  // receives progress. Main (Open)
extern HWND g_mainWindow;  // the launcher's own main window. Main (the shell, at start-up)
// The launcher's main window, the one the shell uses too; null until it exists.
// Set through SetMainWindow (download/manager/download_manager.h).
HWND MainWindowHandle();
#endif

// The resource base used when no host is configured.
extern const char kBuiltInResHost[];  // "127.0.0.1/"
// The default of GameName in version.cfg.
extern const char kDefaultGameName[];  // "kvrq"

// What a new manager resets (its constructor): platform and game cleared, resource
// base back to the built-in value, old-environment flag and resource version zeroed.
// The spare-host flag and the debug switches are kept.
void ResetEngineStateForNewManager();

}  // namespace vmr
