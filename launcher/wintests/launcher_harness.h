// Runs the real Pulldock.exe from a fresh installation folder, as a user or a
// plugin would start it, and watches it through its windows, message boxes and
// pivotal.log. Bounded waits only; every wait dispatches this thread's messages so
// that sent messages (WM_HOST_SET_UPDATER) are answered. Processes, files, folders
// and waits come from the test kit (testbed/testkit).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "testbed/testkit/process.h"
#include "testbed/testkit/temp_folder.h"

namespace harness {

std::string BinaryDir();
std::string SourceDir();

// As a user or a shortcut: CreateProcess with STARTF_USESHOWWINDOW + SW_SHOWNORMAL.
testbed::Process StartAsUser(const std::string& program, const std::string& arguments,
                             const std::string& workingDir);
// As a plugin: ShellExecuteEx "open" with SW_HIDE (show command 0).
testbed::Process StartAsPlugin(const std::string& program, const std::string& arguments);

// A temporary installation folder with Pulldock.exe and settings.ini.
class InstallFolder {
 public:
  InstallFolder();
  const std::string& Path() const { return m_folder.Path(); }
  std::string File(const char* name) const { return m_folder.File(name); }
  std::string Pulldock() const { return File("Pulldock.exe"); }
  void WriteServerIni(const std::string& text) const;
  std::string PivotalLog() const;

 private:
  testbed::TempFolder m_folder{"zw-launcher-"};
};

// The companion-window stand-in (testbed/companion), started as a user with `state`
// "shown" or "hidden". Returns once the stand-in has logged "ready" to `log`, which
// it does after showing its window: a window found earlier may not be visible yet.
struct CompanionStandIn {
  testbed::Process process;
  HWND window = nullptr;
};
CompanionStandIn StartCompanion(const std::string& log, const char* state);

// A message box ("#32770") of the process, its text and title, and a button press.
struct MessageBoxSeen {
  HWND window = nullptr;
  std::string text;
  std::string title;
};
MessageBoxSeen WaitMessageBox(DWORD processId, DWORD timeoutMs);
void PressButton(HWND box, int buttonId);

// A window of this test that plays the plugin's window: it records the protocol
// messages 2525..2541 it receives, answering each with 0.
class PluginWindow {
 public:
  struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool updaterAlive;  // for 2529: wParam names a live "VexmarVD" window
  };
  PluginWindow();
  ~PluginWindow();
  HWND Handle() const { return m_window; }
  std::string HandleText() const;
  const std::vector<Received>& Messages() const { return m_messages; }
  bool WaitFor(UINT message, DWORD timeoutMs);
  const Received* First(UINT message) const;

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND m_window = nullptr;
  std::vector<Received> m_messages;
};

}  // namespace harness
