// Game client stand-in (built as Orvane.exe): the contract the launcher and the
// plugins rely on, and a log of what reaches it.
//
//   Orvane.exe [GAME COMMAND...] HOST_WINDOW MODE [PLATFORM]
//
// Host window and mode are read from the END of the command line: when the last
// token is a number it is the mode (the ActiveX control's form " %s %d %d" has no
// platform), otherwise the last token is the platform and the two before it are the
// host window and the mode. The log file is the environment variable ZW_GAME_LOG or
// "game.log" in the current directory; lines are appended and flushed:
//
//   cmdline <the full command line>      host <n> mode <m>
//   registered <host>                    (after WM_HOST_SET_GAME was sent)
//   keydown <wParam> <lParam>            keyup <wParam> <lParam>
//   wheel <wParam> <lParam>              imechar <wParam> <lParam>
//   resize <width> <height>              hall <2539|2540>
//   destroy                              ended timeout
//
// The main window has the class and title "Zarnrealm". With a host window it becomes
// a child of that window, filling it, and registers with WM_HOST_SET_GAME (2531,
// wParam = its window). It ends on WM_DESTROY (also when a posted WM_DESTROY arrives).
// ZW_GAME_LIFETIME_MS, when set, ends it after that many milliseconds.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testbed {
namespace {

constexpr UINT kSetGame = 2531;
constexpr UINT kImeChar = 2533;
constexpr UINT kResize = 2536;
constexpr UINT kHallPosted = 2539;
constexpr UINT kHallSent = 2540;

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

long long Number(WPARAM value) { return static_cast<long long>(value); }
long long Number(LPARAM value) { return static_cast<long long>(value); }

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      LogLine("keydown %lld %lld", Number(wParam), Number(lParam));
      return 0;
    case WM_KEYUP:
      LogLine("keyup %lld %lld", Number(wParam), Number(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      LogLine("wheel %lld %lld", Number(wParam), Number(lParam));
      return 0;
    case kImeChar:
      LogLine("imechar %lld %lld", Number(wParam), Number(lParam));
      return 0;
    case kResize:
      LogLine("resize %lld %lld", Number(wParam), Number(lParam));
      return 0;
    case kHallPosted:
    case kHallSent:
      LogLine("hall %u", message);
      return 0;
    case WM_DESTROY:
      LogLine("destroy");
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool IsNumber(const std::string& token) {
  size_t start = (!token.empty() && token[0] == '-') ? 1 : 0;
  if (token.size() == start) return false;
  for (size_t i = start; i < token.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(token[i]))) return false;
  }
  return true;
}

// Host window and mode from the end of the argument tokens.
void ReadHostAndMode(long long& host, long long& mode) {
  std::vector<std::string> tokens(__argv + 1, __argv + __argc);
  host = 0;
  mode = 0;
  size_t count = tokens.size();
  if (count >= 2 && IsNumber(tokens[count - 1]) && IsNumber(tokens[count - 2])) {
    host = atoll(tokens[count - 2].c_str());
    mode = atoll(tokens[count - 1].c_str());
  } else if (count >= 3 && IsNumber(tokens[count - 2]) && IsNumber(tokens[count - 3])) {
    host = atoll(tokens[count - 3].c_str());
    mode = atoll(tokens[count - 2].c_str());
  }
}

FILE* OpenLog() {
  char path[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA("ZW_GAME_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) snprintf(path, sizeof path, "game.log");
  return fopen(path, "ab");
}

void EmbedIn(HWND window, HWND host) {
  SetWindowLongPtrA(window, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  SetParent(window, host);
  RECT area = {};
  GetClientRect(host, &area);
  MoveWindow(window, 0, 0, area.right, area.bottom, TRUE);
  SendMessageA(host, kSetGame, reinterpret_cast<WPARAM>(window), 0);
  LogLine("registered %lld", static_cast<long long>(reinterpret_cast<intptr_t>(host)));
}

int RunGame(HINSTANCE instance) {
  g_log = OpenLog();
  LogLine("cmdline %s", GetCommandLineA());
  long long hostValue = 0;
  long long mode = 0;
  ReadHostAndMode(hostValue, mode);
  LogLine("host %lld mode %lld", hostValue, mode);

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "Zarnrealm";
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "Zarnrealm", "Zarnrealm", WS_OVERLAPPEDWINDOW, 40, 40, 320,
                                240, nullptr, nullptr, instance, nullptr);
  if (!window) return 3;
  HWND host = reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(hostValue)));
  if (hostValue != 0 && IsWindow(host)) {
    EmbedIn(window, host);
  } else {
    ShowWindow(window, SW_SHOWNORMAL);
  }

  char lifetime[32] = {};
  if (GetEnvironmentVariableA("ZW_GAME_LIFETIME_MS", lifetime, sizeof lifetime)) {
    SetTimer(nullptr, 0, static_cast<UINT>(strtoul(lifetime, nullptr, 10)), nullptr);
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && !message.hwnd) {
      LogLine("ended timeout");
      return 2;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace
}  // namespace testbed

// The program entry point stays global: the runtime calls it by this name.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return testbed::RunGame(instance);
}
