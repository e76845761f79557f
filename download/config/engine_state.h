// The context of one update run of the download engine, and the one flag that
// outlives a run.
//
// vmr::EngineRun is made by the download manager (its constructor and Open) and
// handed by reference to the configuration, the flow and, as fields of each request
// record, the transfers. Threads: "main" is the shell's thread (manager construction,
// Open), "flow" the manager's entry-game thread, "workers" the pool's. No lock: main
// writes only before the flow starts (the thread's creation orders it before the
// flow); the flow writes only what the flow alone reads; workers see only the copies
// in their request records.
#pragma once
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vmr {

constexpr size_t kGameNameSize = 32;

// The resource base used when no host is configured.
extern const char kBuiltInResHost[];  // "127.0.0.1/"
// The default of GameName in version.cfg.
extern const char kDefaultGameName[];  // "kvrq"

// download_debug.ini [Default]; read by the configuration, kept by the shell for the
// next manager when a configuration fails to read them.
struct DebugSwitches {
  bool m_bLogEnable = false;  // LogEnable: named logs
  bool m_bPrintLog = false;   // PrintLog: detailed logs and per-transfer traces
};

struct EngineRun {
  std::string m_strPlatform;  // start parameter "pid". Main (SetStartInfo)
  std::string m_strGame;      // start parameter "game". Main (SetStartInfo)
  int m_nTestEnv = 0;         // non-zero: the test_ host keys. Main (SetStartInfo)
  // Active resource base URL. Main (Open).
  std::string m_strResHost = kBuiltInResHost;
  // Old download environment (current-directory paths). Main (Open); read by the flow.
  bool m_bOldEnvironment = false;
  // Resource version appended to catalog URLs. Main (Open), then the flow (a new
  // server version).
  int m_nResourceVersion = 0;
  // GameName of version.cfg. Main (Open), then the flow (the server's version file).
  char m_szGameName[kGameNameSize] = "kvrq";
  std::string m_dataDir;  // the data directory of this run. Main (Open)
  DebugSwitches m_switches;  // main (construction: the previous run's; Open)
  uint32_t m_runTag = 0;     // tags this run's WM_HOST_NET_ERROR. Main (Open)
#ifdef _WIN32
  HWND m_hostWindow = nullptr;  // receives progress. Main (Open)
  // The launcher's own main window: receives WM_HOST_NET_ERROR and, at the end of a
  // hosted flow, WM_DESTROY. Main (Open); null: none.
  HWND m_mainWindow = nullptr;
#endif
};

// Spare resource host in use; never cleared. Process-wide because it must outlive
// the manager whose failure chose it: the shell's restart makes a new manager, and
// that one must go to the spare host. Main (SwitchToSpareHost, Open); read by the flow.
extern bool g_bUseSpareHost;

}  // namespace vmr
