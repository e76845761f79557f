// Plugin-window stand-in: behaves like a web plugin that starts the updater.
//
//   plugin_window_standin.exe LOG_FILE TIMEOUT_MS PULLDOCK_EXE [START COMMAND...]
//
// Creates a top-level window, then starts PULLDOCK_EXE hidden (ShellExecuteExA with
// SW_HIDE, working directory = the program's folder) with the start command followed
// by a blank and this window's handle in decimal. Every message 2525..2541 that
// reaches the window, and WM_COPYDATA, is appended to LOG_FILE as one flushed line:
//
//   <number> <wParam> <lParam>
//   2529 <wParam> <lParam> updater=<1|0>    (1: wParam is a live "VexmarVD" window)
//
// The first line is "started <ShellExecute result>" and the last "ended <reason>"
// with reason "updater-exit <code>", "timeout updater-exit <code>" or
// "timeout updater-running". The program ends when the updater
// process ends (then, after draining the queue) or after TIMEOUT_MS; at the time-out
// it does what a plugin does when its page goes away: it posts WM_DESTROY to the
// registered updater window and gives the updater up to 10 s to end. Sent messages
// are answered at once (0). Exit code: 0 when the updater ended, 2 on time-out,
// 3 on a bad command line or a failed start.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/win_handle.h"

namespace testbed {
namespace {

constexpr UINT kFirstProtocolMessage = 2525;
constexpr UINT kLastProtocolMessage = 2541;
constexpr UINT kSetUpdaterMessage = 2529;

FILE* g_log;
HWND g_updaterWindow;  // registered with WM_HOST_SET_UPDATER

void LogLine(const char* format, ...) {
  if (!g_log) return;
  va_list args;
  va_start(args, format);
  vfprintf(g_log, format, args);
  va_end(args);
  fputc('\n', g_log);
  fflush(g_log);
}

bool IsLiveUpdaterWindow(WPARAM value) {
  HWND window = reinterpret_cast<HWND>(value);
  char className[64] = {};
  return IsWindow(window) && GetClassNameA(window, className, sizeof className) &&
         strcmp(className, "VexmarVD") == 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= kFirstProtocolMessage && message <= kLastProtocolMessage) {
    if (message == kSetUpdaterMessage) {
      g_updaterWindow = reinterpret_cast<HWND>(wParam);
      LogLine("%u %lld %lld updater=%d", message, static_cast<long long>(wParam),
              static_cast<long long>(lParam), IsLiveUpdaterWindow(wParam) ? 1 : 0);
    } else {
      LogLine("%u %lld %lld", message, static_cast<long long>(wParam),
              static_cast<long long>(lParam));
    }
    return 0;
  }
  if (message == WM_COPYDATA) {
    LogLine("%u %lld %lld", message, static_cast<long long>(wParam),
            static_cast<long long>(lParam));
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The start command: the remaining arguments of our own command line, unchanged.
std::string StartCommandFrom(int firstArgument) {
  std::string command;
  for (int i = firstArgument; i < __argc; ++i) {
    if (!command.empty()) command += ' ';
    command += __argv[i];
  }
  return command;
}

std::string FolderOf(const char* path) {
  std::string folder(path);
  size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

void DrainMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

int RunPluginWindow(HINSTANCE instance) {
  if (__argc < 4) return 3;
  g_log = fopen(__argv[1], "wb");
  if (!g_log) return 3;
  DWORD timeoutMs = strtoul(__argv[2], nullptr, 10);
  const char* program = __argv[3];

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "ZwPluginWindowStandIn";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "plugin window", WS_OVERLAPPEDWINDOW,
                                0, 0, 400, 300, nullptr, nullptr, instance, nullptr);
  if (!window) return 3;

  std::string parameters = StartCommandFrom(4);
  char handleText[32];
  snprintf(handleText, sizeof handleText, "%d",
           static_cast<int>(reinterpret_cast<intptr_t>(window)));
  parameters += parameters.empty() ? "" : " ";
  parameters += handleText;
  std::string folder = FolderOf(program);

  SHELLEXECUTEINFOA execute = {};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS;
  execute.lpVerb = "open";
  execute.lpFile = program;
  execute.lpParameters = parameters.c_str();
  execute.lpDirectory = folder.c_str();
  execute.nShow = SW_HIDE;
  BOOL started = ShellExecuteExA(&execute);
  common::ScopedHandle updater(started ? execute.hProcess : nullptr);
  LogLine("started %lld", static_cast<long long>(reinterpret_cast<intptr_t>(execute.hInstApp)));
  if (!updater) {
    LogLine("ended start-failed");
    return 3;
  }

  DWORD begin = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - begin;
    if (elapsed >= timeoutMs) {
      DrainMessages();
      if (g_updaterWindow) PostMessageA(g_updaterWindow, WM_DESTROY, 0, 0);
      DWORD code = STILL_ACTIVE;
      if (WaitForSingleObject(updater.Get(), 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(updater.Get(), &code);
        LogLine("ended timeout updater-exit %lu", code);
      } else {
        LogLine("ended timeout updater-running");
      }
      return 2;
    }
    HANDLE waitFor = updater.Get();
    DWORD wait = MsgWaitForMultipleObjects(1, &waitFor, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) {
      DrainMessages();
      DWORD code = 0;
      GetExitCodeProcess(updater.Get(), &code);
      LogLine("ended updater-exit %lu", code);
      return 0;
    }
    DrainMessages();
  }
}

}  // namespace
}  // namespace testbed

// The program entry point stays global: the runtime calls it by this name.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return testbed::RunPluginWindow(instance);
}
