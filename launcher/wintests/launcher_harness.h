// Runs the real Pulldock.exe from a fresh installation folder, as a user or a
// plugin would start it, and watches it through its windows, message boxes and
// pivotal.log. Bounded polling only; every wait pumps this thread's messages so
// that sent messages (WM_HOST_SET_UPDATER) are answered.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// "/work/x" (as CTest passes it) -> "Z:\work\x".
std::string WindowsPath(const std::string& path);
std::string EnvironmentPath(const char* name);
std::string BinaryDir();
std::string SourceDir();

bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Pumps messages until `done()` holds or `timeoutMs` passes; returns done().
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs);

void PumpFor(DWORD milliseconds);

// A process we started; the handle is closed on destruction, the process is
// terminated if it still runs.
class Process {
 public:
  Process() = default;
  Process(HANDLE process, DWORD id) : m_handle(process), m_id(id) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  bool Started() const { return m_handle != nullptr; }
  DWORD Id() const { return m_id; }
  HANDLE Handle() const { return m_handle; }
  bool Running() const;
  // Exit code, or -1 when it still runs after `timeoutMs` (messages pumped meanwhile).
  long WaitExit(DWORD timeoutMs);
  void Kill();

 private:
  HANDLE m_handle = nullptr;
  DWORD m_id = 0;
};

// As a user or a shortcut: CreateProcess with STARTF_USESHOWWINDOW + SW_SHOWNORMAL.
Process StartAsUser(const std::string& program, const std::string& arguments,
                    const std::string& workingDir);
// As a plugin: ShellExecuteEx "open" with SW_HIDE (show command 0).
Process StartAsPlugin(const std::string& program, const std::string& arguments);

// A temporary installation folder with Pulldock.exe and settings.ini.
class InstallFolder {
 public:
  InstallFolder();
  ~InstallFolder();
  const std::string& Path() const { return m_path; }
  std::string File(const char* name) const { return m_path + "\\" + name; }
  std::string Pulldock() const { return File("Pulldock.exe"); }
  void WriteServerIni(const std::string& text) const;
  std::string PivotalLog() const;

 private:
  std::string m_path;
};

// Top-level windows of `processId` with the class name `className`.
HWND FindProcessWindow(DWORD processId, const char* className);
HWND WaitProcessWindow(DWORD processId, const char* className, DWORD timeoutMs);

// A message box ("#32770") of the process, its text and title, and a button press.
struct MessageBoxSeen {
  HWND window = nullptr;
  std::string text;
  std::string title;
};
MessageBoxSeen WaitMessageBox(DWORD processId, DWORD timeoutMs);
void PressButton(HWND box, int buttonId);
bool WaitWindowGone(HWND window, DWORD timeoutMs);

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

template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace harness
