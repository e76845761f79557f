// DownloadControl: the only owner of the session's one download manager. Start
// creates and starts it, Stop stops and destroys it. A member of launcher::Session;
// main thread only. A manager still running when the session ends is left to the
// process's end, as a manager whose thread did not stop is.
#pragma once
#include <windows.h>

#include "download/config/engine_state.h"

namespace vmr {
class DownloadManager;
}

namespace launcher {

class Session;

class DownloadControl {
 public:
  explicit DownloadControl(Session& session) : m_session(session) {}
  DownloadControl(const DownloadControl&) = delete;
  DownloadControl& operator=(const DownloadControl&) = delete;

  // Creates and starts the manager unless one exists (then true). False when it
  // cannot be created, initialised or started; a manager whose start-up failed stays
  // until Stop. A refused start (pid or game not plain folder names, or a data
  // folder above the program folder) writes a fatal pivotal line, shows the give-up box
  // and ends the launcher (its main window is closed) instead; nothing is restarted.
  bool Start();

  // Stops and destroys the manager, if any.
  void Stop();

  // The next Start switches the engine to the spare resource host first.
  void SwitchToSpareHost() { m_switchToSpareHost = true; }

  // The engine works in its old download environment (no spare-host policy).
  bool InOldEnvironment() const;

  // The login page's IntoGame writes its step line with the platform and game it set.
  void LogIntoGameStep() const;

 private:
  bool Refuse();
  bool StartValuesNameFolders() const;
  void PrepareLaunch(HWND notifyWindow);

  Session& m_session;
  vmr::DownloadManager* m_downloadManager = nullptr;  // the one manager, or none
  bool m_switchToSpareHost = false;
  // What is kept of the last manager once it is gone: the next one starts with its
  // debug switches, and the restart rule asks for its environment.
  vmr::DebugSwitches m_lastSwitches;
  bool m_lastOldEnvironment = false;
};

}  // namespace launcher
