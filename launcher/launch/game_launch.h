// Game launch and the hand-offs to the installation's own updater and installer.
// The shell fills the LaunchContext on its main thread (at start-up and again before
// a standalone download starts); LaunchGameProgram then runs on the download
// manager's update thread, the hand-offs on the main thread. Programs started from
// the game folder or DownloadTemp must pass VerifyProgram first, and are started while
// the verified file is still held open against change.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace launcher {

struct LaunchContext {
  std::string gameCommand;    // first tokens of the start command; empty: no arguments
  std::string platform;       // start parameter "pid"
  std::string gameName;       // start parameter "game"
  std::string exeFile;        // server.ini "exe_file"
  std::string commandLine;    // the launcher's command line as received
  std::string publisherName;  // accepted signer; empty: settings.ini of the current directory
  bool hosted = false;        // hosted: game gets hostWindow and mode 1; else 0 and mode 2
  HWND hostWindow = nullptr;  // the plugin's window (hosted mode)
  HWND mainWindow = nullptr;  // the launcher's main window: gets the destroy request
  // Shell hooks; each may be empty. They run on the update thread.
  std::function<void()> markGameStarted;        // arms the watch for the game window
  std::function<bool()> reporterSuppressed;     // true: no "LaunchGame" event
  std::function<void(const char* name)> reportEvent;
  std::function<void()> hideAllViews;           // the hall case: the launcher stays hidden
};

// Copies the context; later calls replace it.
void SetLaunchContext(const LaunchContext& context);

// The completion routine of the update flow (no arguments by contract).
void LaunchGameProgram();

// Shell result of the last LaunchGameProgram: ShellExecute's value, 0 for a refused
// program. Any non-zero value counts as an attempted launch.
intptr_t LastLaunchResult();

// Fills `out` with the game folder of the current context and directory.
void GameFolder(char (&out)[512]);

// Starts DownloadTemp\Orvpatch.exe to replace Pulldock.exe with DownloadTemp\Pulldock.exe,
// then asks the main window to end. False when DownloadTemp\Pulldock.exe is missing,
// when either program is refused, or when the new launcher's file version is not above
// the running program's (or either has none); both are held unchanged until the
// patcher starts.
bool SelfUpdateHandOff();

// Ends the programs of "navigator.cfg", starts DownloadTemp\Orvsetup.exe and asks the
// main window to end. False when Orvsetup.exe is missing or refused.
bool SetupHandOff();

// Sets the process's explicit application user model id when the system has the call.
void SetAppUserModelId(const char* text);

}  // namespace launcher
