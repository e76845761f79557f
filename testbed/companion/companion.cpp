// Companion-window stand-in: the other program of the installation that owns a
// top-level window of class "transparent" with an empty title.
//
//   companion_standin.exe LOG_FILE [shown|hidden] [TIMEOUT_MS]
//
// The window starts shown (default) or hidden. Appended to LOG_FILE, one flushed
// line each: "ready <window handle>", "show 1" / "show 0" for every show-state
// change (WM_SHOWWINDOW), "10002 visible=<0|1>", "10003 visible=<0|1>",
// "destroy" (WM_DESTROY, after which the program ends with code 0) and
// "ended timeout" (exit code 2) when TIMEOUT_MS passes first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testbed {
namespace {

FILE* g_log;

void LogLine(const char* format, ...) {
  if (!g_log) return;
  va_list args;
  va_start(args, format);
  vfprintf(g_log, format, args);
  va_end(args);
  fputc('\n', g_log);
  fflush(g_log);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SHOWWINDOW:
      LogLine("show %d", wParam ? 1 : 0);
      break;
    case 10002:
    case 10003:
      LogLine("%u visible=%d", message, IsWindowVisible(window) ? 1 : 0);
      return 0;
    case WM_DESTROY:
      LogLine("destroy");
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int RunCompanion(HINSTANCE instance) {
  if (__argc < 2) return 3;
  g_log = fopen(__argv[1], "ab");
  if (!g_log) return 3;
  bool hidden = __argc > 2 && strcmp(__argv[2], "hidden") == 0;
  UINT timeoutMs = __argc > 3 ? static_cast<UINT>(strtoul(__argv[3], nullptr, 10)) : 0;

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "transparent";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "transparent", "", WS_POPUP, 10, 10, 120, 60,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return 3;
  if (!hidden) ShowWindow(window, SW_SHOWNOACTIVATE);
  LogLine("ready %lld", static_cast<long long>(reinterpret_cast<intptr_t>(window)));
  if (timeoutMs) SetTimer(window, 1, timeoutMs, nullptr);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == window) {
      LogLine("ended timeout");
      return 2;
    }
    DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace
}  // namespace testbed

// The program entry point stays global: the runtime calls it by this name.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return testbed::RunCompanion(instance);
}
