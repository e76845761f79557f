// The only owner of the one download manager: StartDownload creates and starts it,
// StopDownload stops and destroys it. Main thread only.
#pragma once

namespace launcher {

// Creates and starts the manager unless one exists (then true). False when it
// cannot be created, initialised or started; a manager whose start-up failed stays
// until StopDownload. A refused start (pid or game not plain folder names, or a data
// folder above the program folder) writes a fatal pivotal line, shows the give-up box
// and ends the launcher (its main window is closed) instead; nothing is restarted.
bool StartDownload();

// Stops and destroys the manager, if any.
void StopDownload();

// The next StartDownload switches the engine to the spare resource host first.
void SwitchDownloadToSpareHost();

// The engine works in its old download environment (no spare-host policy).
bool DownloadInOldEnvironment();

// The login page's IntoGame writes its step line with the platform and game it set.
void LogIntoGameStep();

}  // namespace launcher
