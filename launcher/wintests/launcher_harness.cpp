#include "launcher/wintests/launcher_harness.h"

#include <shellapi.h>

#include <cstring>

#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"
#include "testbed/testkit/windows_path.h"

namespace harness {

std::string BinaryDir() { return testbed::EnvironmentPath("ZW_BINARY_DIR"); }
std::string SourceDir() { return testbed::EnvironmentPath("ZW_SOURCE_DIR"); }

testbed::Process StartAsUser(const std::string& program, const std::string& arguments,
                             const std::string& workingDir) {
  // The quotes keep a path with spaces in one piece. Arguments are appended as they are, so
  // callers quote their own.
  std::string commandLine = "\"" + program + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  testbed::ProcessOptions options;
  options.workingFolder = workingDir;
  options.showCommand = SW_SHOWNORMAL;
  return testbed::Process::Start(commandLine, options);
}

testbed::Process StartAsPlugin(const std::string& program, const std::string& arguments) {
  SHELLEXECUTEINFOA execute = {};
  execute.cbSize = sizeof execute;
  // Makes the shell hand back a process handle, which the caller must close; ScopedHandle takes it
  // over below.
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.lpVerb = "open";
  execute.lpFile = program.c_str();
  execute.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  execute.nShow = SW_HIDE;
  if (!ShellExecuteExA(&execute)) return testbed::Process();
  return testbed::Process(common::ScopedHandle(execute.hProcess));
}

InstallFolder::InstallFolder() {
  CopyFileA((BinaryDir() + "\\launcher\\Pulldock.exe").c_str(), Pulldock().c_str(), FALSE);
  CopyFileA((SourceDir() + "\\common\\settings\\settings.ini").c_str(), File("settings.ini").c_str(),
            FALSE);
}

void InstallFolder::WriteServerIni(const std::string& text) const {
  testbed::WriteWholeFile(File("server.ini"), text);
}

std::string InstallFolder::PivotalLog() const {
  return testbed::ReadWholeFile(File("pivotal.log"));
}

CompanionStandIn StartCompanion(const std::string& log, const char* state) {
  CompanionStandIn companion;
  companion.process =
      StartAsUser(BinaryDir() + "\\testbed\\companion\\companion_standin.exe",
                  "\"" + log + "\" " + state + " 120000", "");
  bool ready = testbed::PumpUntil(
      [&] { return testbed::ReadWholeFile(log).find("ready ") != std::string::npos; }, 10000);
  if (ready) companion.window = testbed::FindProcessWindow(companion.process.Id(), "transparent");
  return companion;
}

// On timeout this returns what the last poll saw, so a non-null window may still come with an
// empty text or title.
MessageBoxSeen WaitMessageBox(DWORD processId, DWORD timeoutMs) {
  MessageBoxSeen seen;
  // The box exists before its texts are set: wait until it is shown and filled.
  // Its text control has the id 0xFFFF.
  testbed::PumpUntil(
      [&] {
        seen.window = testbed::FindProcessWindow(processId, "#32770");
        if (!seen.window || !IsWindowVisible(seen.window)) return false;
        char text[1024] = {};
        GetDlgItemTextA(seen.window, 0xFFFF, text, sizeof text);
        seen.text = text;
        GetWindowTextA(seen.window, text, sizeof text);
        seen.title = text;
        return !seen.text.empty() && !seen.title.empty();
      },
      timeoutMs);
  return seen;
}

void PressButton(HWND box, int buttonId) {
  // Posted, not sent, so the test does not block while the launcher acts on the button.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, buttonId)));
}

PluginWindow::PluginWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZwTestPluginWindow";
  // A second PluginWindow finds the class already registered; that failure is harmless, as the
  // class stays usable.
  RegisterClassA(&windowClass);
  m_window = CreateWindowExA(0, windowClass.lpszClassName, "test plugin window", WS_POPUP, 0, 0,
                             200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  // Messages sent during creation arrive before this and get default handling. The stored address
  // also means the object must not be moved or copied.
  SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PluginWindow::~PluginWindow() {
  if (m_window) DestroyWindow(m_window);
}

std::string PluginWindow::HandleText() const {
  // Window handles fit in 32 bits, so the cast loses nothing: 0x00050A2C becomes "330284".
  return std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(m_window)));
}

// Also succeeds at once for a message recorded before the call.
bool PluginWindow::WaitFor(UINT message, DWORD timeoutMs) {
  return testbed::PumpUntil([&] { return First(message) != nullptr; }, timeoutMs);
}

// The pointer leads into the vector, so it may dangle once another message is recorded.
const PluginWindow::Received* PluginWindow::First(UINT message) const {
  for (const Received& received : m_messages) {
    if (received.message == message) return &received;
  }
  return nullptr;
}

LRESULT CALLBACK PluginWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PluginWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self && message >= 2525 && message <= 2541) {
    bool alive = false;
    // Checked on arrival, because the updater's window may be gone by the time a test looks.
    if (message == 2529) {
      HWND updater = reinterpret_cast<HWND>(wParam);
      char className[64] = {};
      alive = IsWindow(updater) && GetClassNameA(updater, className, sizeof className) &&
              strcmp(className, "VexmarVD") == 0;
    }
    self->m_messages.push_back({message, wParam, lParam, alive});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace harness
