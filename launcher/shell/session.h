// launcher::Session: the state of one run of the launcher. RunLauncher makes it on the
// main thread before anything else and it goes when RunLauncher returns; everything
// else gets it passed down:
//   - window procedures through their window (CreateWindow's lpParam, kept in
//     GWLP_USERDATA; see window_class.h);
//   - the login page's COM objects at their construction;
//   - threads and callbacks that may outlive the run (the update thread's launch
//     routine, the hall library's handler) through its SessionLink only.
// Threads: the main thread owns every member; the update thread and the hall's thread
// reach the session only through the link, and then touch only the start parameters
// (procPara), gameStarted and the views. The destructor cuts the link, lets go of
// the windows and of the event reporter; it neither destroys the windows nor stops a
// running download (both are left to the end of the process, as before).
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>

#include "common/win_handle.h"
#include "launcher/core/start_params.h"
#include "launcher/shell/download_control.h"

namespace launcher {

class SessionLink;

// What the message loop needs of the embedded login page. Set by whoever creates
// the browser (standalone only); tear-down deletes it before OLE ends.
class LoginPage {
 public:
  virtual ~LoginPage() = default;
  // Accelerator translation of the page's in-place active object; true when the
  // page exists to take it (the message is then finished).
  virtual bool TranslateAccelerator(MSG& message) = 0;
  virtual void Refresh() = 0;
};

// A decoded progress image: a top-down 32-bit DIB section.
struct ProgressBitmap {
  common::ScopedGdiObject bitmap;
  SIZE size = {};
};

// The progress window's drawing state.
struct ProgressState {
  int percent1 = 0;  // set by WM_HOST_PROGRESS on the main window
  int percent2 = 0;
  // Loaded once, all or none; without them the window draws plain bars.
  ProgressBitmap bar1;
  ProgressBitmap bar2;
  ProgressBitmap background;
  // Area of the progress background; empty until the images are loaded.
  RECT backgroundRect = {};
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool IsHosted() const { return launchMode == LaunchMode::Hosted; }

  // The window that receives the download manager's progress (plugin window in
  // hosted mode, the main window once a standalone download started).
  HWND HostWindowHandle() const;
  void SetHostWindowHandle(HWND window);

  // The way to this session for threads and callbacks that may outlive it.
  const std::shared_ptr<SessionLink>& Link() const { return m_link; }

  StartParams startParams;
  LaunchMode launchMode = LaunchMode::Standalone;

  // The launcher's windows; null until created (and in hosted mode only the main
  // window is ever created). The download engine is handed the main window for each
  // run; it keeps none of them.
  HWND mainWindow = nullptr;      // class "VexmarVD"
  HWND skinWindow = nullptr;      // class "Irregular"
  HWND browserWindow = nullptr;   // class "VexmarBrowser"
  HWND progressWindow = nullptr;  // class "VexmarProgressWnd"

  std::atomic<bool> gameStarted{false};  // the launch routine has run (update thread)
  bool intoGameCalled = false;           // the login page handed over the start command
  bool pageLoaded = false;               // the login page completed once
  DWORD pageTimerStart = 0;              // tick of page creation / last status change
  bool progressView = false;             // restore requests bring back the progress window
  ProgressState progress;

  std::unique_ptr<LoginPage> loginPage;  // standalone only; see LoginPage

  unsigned long hallAppId = 0;  // the installation's game hall application id

  // The main window's registered "TaskbarCreated" message, and its restart requests
  // so far (never reset).
  UINT taskbarCreatedMessage = 0;
  unsigned failureCount = 0;

  DownloadControl download{*this};

 private:
  std::shared_ptr<SessionLink> m_link;
};

// The link from a thread or callback that may outlive the session. With() runs its
// action on the session while the link holds; Detach(), on the main thread, cuts the
// link and waits, serving the messages sent to this thread's windows meanwhile, until
// no action runs any more. Any thread may call With().
class SessionLink {
 public:
  explicit SessionLink(Session& session) : m_session(&session) {}
  SessionLink(const SessionLink&) = delete;
  SessionLink& operator=(const SessionLink&) = delete;

  // False, without running `action`, once the link is cut.
  template <class Action>
  bool With(Action&& action) {
    ++m_users;
    Session* session = m_session.load();
    if (session) action(*session);
    --m_users;
    return session != nullptr;
  }

  void Detach();

 private:
  std::atomic<Session*> m_session;
  std::atomic<int> m_users{0};
};

}  // namespace launcher
