// Process-wide state of the download engine: what must survive the re-creation of
// the download manager (spare-host flag, debug switches) and what the manager shares
// with the transfers and the shell. One instance per process.
//
// Threads: written on the shell's main thread (manager construction, Open, the
// restart policy) before the entry-game thread and the pool workers read them;
// workers only read. No lock: the values do not change while transfers run.
#pragma once
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vmr {

extern bool g_bUseSpareHost;    // spare resource host in use; never cleared
extern bool g_bOldEnvironment;  // old download environment (current-directory paths)
extern int g_nResourceVersion;  // resource version appended to catalog URLs
constexpr size_t kGameNameSize = 32;
extern char g_szGameName[kGameNameSize];  // GameName of version.cfg, default "kvrq"
extern bool g_bLogEnable;                 // download_debug.ini LogEnable: named logs
extern bool g_bPrintLog;                  // download_debug.ini PrintLog: detailed logs
extern std::string g_strPlatform;         // start parameter "pid", copied by Open
extern std::string g_strGame;             // start parameter "game", copied by Open
extern std::string g_strResHost;          // active resource base URL

#ifdef _WIN32
extern HWND g_hostWindow;  // receives progress (set by Open)
extern HWND g_mainWindow;  // the launcher's own main window (set by the shell)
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
