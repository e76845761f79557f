// What the login page's script calls do to the rest of the launcher. The start
// parameters and the page flags are the session's (launcher/shell/session.h);
// these are the effects on everything else. The launcher wires the real ones
// (shell_login_page.h); a test can record them. Called on the main thread, from
// inside the browser's calls.
#pragma once
#include <windows.h>

namespace launcher {

class LoginPageActions {
 public:
  virtual ~LoginPageActions() = default;

  // IntoGame, in this order after the start parameters are set:
  virtual void WriteIntoGameStep() = 0;   // the pivotal "[step-0]" line with platform and game
  virtual void ShowProgressView() = 0;    // skin and main window hidden, progress in front
  virtual void StartGameDownload() = 0;   // a running download is not restarted

  // NewUser:
  virtual void EnableReporting(bool enabled) = 0;
  virtual bool IsReporterSuppressed() = 0;
  virtual void QueueEvent(const char* eventName) = 0;

  // LoginFail:
  virtual void ShowLoginFailure(HWND owner) = 0;  // modal message box
  virtual void EndLauncher() = 0;                 // close request to the main window, quit 0
};

}  // namespace launcher
