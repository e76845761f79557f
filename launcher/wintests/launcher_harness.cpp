#include "launcher/wintests/launcher_harness.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace harness {

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string result = "Z:" + path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::string EnvironmentPath(const char* name) {
  char value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  if (length == 0 || length >= sizeof value) return std::string();
  return WindowsPath(value);
}

std::string BinaryDir() { return EnvironmentPath("ZW_BINARY_DIR"); }
std::string SourceDir() { return EnvironmentPath("ZW_SOURCE_DIR"); }

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

void PumpFor(DWORD milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

Process::Process(Process&& other) noexcept : m_handle(other.m_handle), m_id(other.m_id) {
  other.m_handle = nullptr;
}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Kill();
    if (m_handle) CloseHandle(m_handle);
    m_handle = other.m_handle;
    m_id = other.m_id;
    other.m_handle = nullptr;
  }
  return *this;
}

Process::~Process() {
  Kill();
  if (m_handle) CloseHandle(m_handle);
}

bool Process::Running() const {
  return m_handle && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT;
}

long Process::WaitExit(DWORD timeoutMs) {
  if (!m_handle) return -1;
  if (!PumpUntil([this] { return !Running(); }, timeoutMs)) return -1;
  DWORD code = 0;
  GetExitCodeProcess(m_handle, &code);
  return static_cast<long>(code);
}

void Process::Kill() {
  if (Running()) {
    TerminateProcess(m_handle, 99);
    WaitForSingleObject(m_handle, 5000);
  }
}

Process StartAsUser(const std::string& program, const std::string& arguments,
                    const std::string& workingDir) {
  std::string commandLine = "\"" + program + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &info)) {
    return Process();
  }
  CloseHandle(info.hThread);
  return Process(info.hProcess, info.dwProcessId);
}

Process StartAsPlugin(const std::string& program, const std::string& arguments) {
  SHELLEXECUTEINFOA execute = {};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.lpVerb = "open";
  execute.lpFile = program.c_str();
  execute.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  execute.nShow = SW_HIDE;
  if (!ShellExecuteExA(&execute) || !execute.hProcess) return Process();
  return Process(execute.hProcess, GetProcessId(execute.hProcess));
}

namespace {

bool CopyInto(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

InstallFolder::InstallFolder() {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  static int counter = 0;
  char name[MAX_PATH];
  snprintf(name, sizeof name, "%szw-launcher-%lu-%d", temp, GetCurrentProcessId(), ++counter);
  m_path = name;
  CreateDirectoryA(m_path.c_str(), nullptr);
  CopyInto(BinaryDir() + "\\launcher\\Pulldock.exe", Pulldock());
  CopyInto(SourceDir() + "\\common\\settings\\settings.ini", File("settings.ini"));
}

InstallFolder::~InstallFolder() { RemoveTree(m_path); }

void InstallFolder::WriteServerIni(const std::string& text) const {
  WriteFile(File("server.ini"), text);
}

std::string InstallFolder::PivotalLog() const { return ReadFile(File("pivotal.log")); }

namespace {

struct WindowSearch {
  DWORD processId;
  const char* className;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId) return TRUE;
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (strcmp(className, search->className) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

std::string WindowText(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const char* className) {
  WindowSearch search{processId, className, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitProcessWindow(DWORD processId, const char* className, DWORD timeoutMs) {
  HWND found = nullptr;
  PumpUntil([&] { return (found = FindProcessWindow(processId, className)) != nullptr; },
            timeoutMs);
  return found;
}

MessageBoxSeen WaitMessageBox(DWORD processId, DWORD timeoutMs) {
  MessageBoxSeen seen;
  // The box exists before its texts are set: wait until it is shown and filled.
  // Its text control has the id 0xFFFF.
  PumpUntil(
      [&] {
        seen.window = FindProcessWindow(processId, "#32770");
        if (!seen.window || !IsWindowVisible(seen.window)) return false;
        char text[1024] = {};
        GetDlgItemTextA(seen.window, 0xFFFF, text, sizeof text);
        seen.text = text;
        seen.title = WindowText(seen.window);
        return !seen.text.empty() && !seen.title.empty();
      },
      timeoutMs);
  return seen;
}

void PressButton(HWND box, int buttonId) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, buttonId)));
}

bool WaitWindowGone(HWND window, DWORD timeoutMs) {
  return PumpUntil([window] { return !IsWindow(window); }, timeoutMs);
}

PluginWindow::PluginWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "ZwTestPluginWindow";
  RegisterClassA(&windowClass);
  m_window = CreateWindowExA(0, windowClass.lpszClassName, "test plugin window", WS_POPUP, 0, 0,
                             200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PluginWindow::~PluginWindow() {
  if (m_window) DestroyWindow(m_window);
}

std::string PluginWindow::HandleText() const {
  return std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(m_window)));
}

bool PluginWindow::WaitFor(UINT message, DWORD timeoutMs) {
  return PumpUntil([&] { return First(message) != nullptr; }, timeoutMs);
}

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
