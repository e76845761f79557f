// A scripted updater for the plugin core's Windows tests, built as "Pulldock.exe"
// next to the test program and started by the plugin core itself:
//
//   Pulldock.exe <start command> <plugin window>
//
// It registers its window with the plugin window, runs the steps named by the
// "script" key of the start command ('+'-separated), posts kPeerDone to the plugin
// window, and logs to "Pulldock.exe.log" next to itself, one line each, until each
// of its windows has received WM_DESTROY.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fixed_text.h"
#include "common/host_messages.h"
#include "common/param_value.h"
#include "plugin_core/wintests/peer_protocol.h"

namespace {

char g_logPath[MAX_PATH];
int g_windowsAlive = 0;
HWND g_mainWindow = nullptr;

void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  FILE* file = fopen(g_logPath, "ab");
  if (!file) return;
  fprintf(file, "%s\r\n", line);
  fclose(file);
}

LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      Log("destroy %s", window == g_mainWindow ? "main" : "second");
      if (--g_windowsAlive == 0) PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      Log("timeout");
      PostQuitMessage(1);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND MakeWindow(const char* title) {
  HWND window = CreateWindowExA(0, "ZarnPeerWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window) ++g_windowsAlive;
  return window;
}

// The command line after the program name.
const char* Arguments() {
  const char* line = GetCommandLineA();
  if (*line == '"') {
    line = strchr(line + 1, '"');
    line = line ? line + 1 : "";
  } else {
    while (*line && *line != ' ') ++line;
  }
  while (*line == ' ') ++line;
  return line;
}

// The plugin window: the last number of the command line.
HWND PluginWindowFrom(const std::string& arguments) {
  std::string rest = arguments;
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  size_t space = rest.find_last_of(' ');
  std::string number = space == std::string::npos ? rest : rest.substr(space + 1);
  return reinterpret_cast<HWND>(static_cast<LONG_PTR>(strtol(number.c_str(), nullptr, 10)));
}

void Post(HWND plugin, UINT message, WPARAM wParam, LPARAM lParam) {
  PostMessageA(plugin, message, wParam, lParam);
}

void RunStep(const std::string& step, HWND plugin) {
  if (step == "progress") {
    Post(plugin, WM_HOST_STATUS, 0, 0);
    Post(plugin, WM_HOST_PROGRESS, 0, 50);
    Post(plugin, WM_HOST_PROGRESS, 1, 25);
    Post(plugin, WM_HOST_PROGRESS, 2, 37);
    Post(plugin, WM_HOST_STATUS, 2, 42);
  } else if (step == "finish") {
    Post(plugin, WM_HOST_STATUS, 0, 2);
    Post(plugin, WM_HOST_STATUS, 2, 100);
    Post(plugin, WM_HOST_PROGRESS, 0, 100);
    Post(plugin, WM_HOST_PROGRESS, 1, 100);
  } else if (step == "neterror") {
    Post(plugin, WM_HOST_NET_ERROR, 0, 0);
  } else if (step == "saveerror") {
    Post(plugin, WM_HOST_SAVE_ERROR, 0, 0);
  } else if (step == "filebusy") {
    Post(plugin, WM_HOST_FILE_BUSY, 0, 0);
  } else if (step == "launch") {
    Post(plugin, WM_HOST_LAUNCH_GAME, 0, 0);
  } else if (step == "imeon") {
    Post(plugin, WM_HOST_IME, 1, 0);
  } else if (step == "imeoff") {
    Post(plugin, WM_HOST_IME, 0, 0);
  } else if (step == "second") {
    // A second window of this thread registered as the game: the order in which
    // the two windows are told to end is then the order of the posts.
    HWND second = MakeWindow("peer second");
    SendMessageA(plugin, WM_HOST_SET_GAME, reinterpret_cast<WPARAM>(second), 0);
  } else if (!step.empty()) {
    Log("unknown step %s", step.c_str());
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  common::FormatText(g_logPath, sizeof g_logPath, "%s.log", exe);

  const std::string arguments = Arguments();
  Log("start show=%d args=%s", show, arguments.c_str());

  WNDCLASSA cls = {};
  cls.lpfnWndProc = PeerWindowProc;
  cls.hInstance = instance;
  cls.lpszClassName = "ZarnPeerWindow";
  RegisterClassA(&cls);
  g_mainWindow = MakeWindow("peer updater");
  // A peer never outlives a test that forgot it.
  SetTimer(g_mainWindow, 1, kPeerLifetimeMs, nullptr);

  HWND plugin = PluginWindowFrom(arguments);
  if (!IsWindow(plugin)) {
    Log("no plugin window");
    return 2;
  }
  SendMessageA(plugin, WM_HOST_SET_UPDATER, reinterpret_cast<WPARAM>(g_mainWindow), 0);

  char script[128] = {};
  common::GetParamValue("script", arguments.c_str(), script, sizeof script);
  std::string steps = script;
  for (size_t at = 0; at <= steps.size();) {
    size_t plus = steps.find('+', at);
    if (plus == std::string::npos) plus = steps.size();
    RunStep(steps.substr(at, plus - at), plugin);
    at = plus + 1;
  }
  PostMessageA(plugin, kPeerDone, 0, 0);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Log("end");
  return 0;
}
