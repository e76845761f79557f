// What the login page tests share: the page server (nginx, started by the CTest
// fixture), the stand-in's record file, a standalone launcher's windows in this
// process, and a recording of the page's effects on the launcher. Main thread.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/browser/login_page_actions.h"
#include "launcher/shell/session.h"

namespace launcher::pagetest {

// "http://127.0.0.1:PORT/NAME" of the fixture's nginx; empty when it does not run.
std::string PageUrl(const std::string& name);

// The stand-in DLL of this build (ZW_WEBPAGE_DLL, as a Windows path).
std::string StandinDll();

// A fresh record file for the stand-in (ZW_WEBPAGE_RECORD of this process).
class StandinRecord {
 public:
  StandinRecord();
  ~StandinRecord();
  std::vector<std::string> Lines() const;
  bool Has(const std::string& line) const;
  bool HasPrefix(const std::string& prefix) const;
  // Index of the first line equal to `line`, or -1.
  int IndexOf(const std::string& line) const;
  int Count(const std::string& line) const;

 private:
  std::string m_path;
};

// The main window (a popup that notes WM_CLOSE) with the real browser window in it, set
// as the windows of a session of a standalone start.
class StandaloneWindows {
 public:
  StandaloneWindows();
  ~StandaloneWindows();
  HWND Main() const { return m_main; }
  HWND Browser() const { return m_browser; }
  Session& State() { return m_session; }
  bool CloseRequested() const;

 private:
  Session m_session;
  HWND m_main = nullptr;
  HWND m_browser = nullptr;
};

// Everything the page made the launcher do, in order, as text.
class RecordingActions : public launcher::LoginPageActions {
 public:
  // `session`: whose start parameters and main window the records name.
  explicit RecordingActions(const Session& session) : m_session(session) {}

  void WriteIntoGameStep() override;
  void ShowProgressView() override { m_calls.push_back("progress-view"); }
  void StartGameDownload() override { m_calls.push_back("start-download"); }
  void EnableReporting(bool enabled) override {
    m_calls.push_back(enabled ? "reporting on" : "reporting off");
  }
  bool IsReporterSuppressed() override { return m_suppressed; }
  void QueueEvent(const char* eventName) override {
    m_calls.push_back(std::string("event ") + eventName);
  }
  void ShowLoginFailure(HWND owner) override;
  void EndLauncher() override { m_calls.push_back("end-launcher"); }

  const std::vector<std::string>& Calls() const { return m_calls; }
  void SetSuppressed(bool suppressed) { m_suppressed = suppressed; }

 private:
  const Session& m_session;
  std::vector<std::string> m_calls;
  bool m_suppressed = false;
};

// Pumps this thread's messages until `done()` holds or `timeoutMs` passes.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace launcher::pagetest
