// Test helper for the Python end-to-end tests: watches the launcher's windows from
// another process, as a user sees them, and logs each change of what is shown.
//   window_watch LOG STOP-FILE TIMEOUT-MS
// Every 50 ms it looks at the top-level windows "Irregular", "VexmarVD" and
// "VexmarProgressWnd" and the main window's child "VexmarBrowser", and appends a line
// when their state changed:
//   <ms> Irregular=<s> VexmarVD=<s> VexmarBrowser=<s> VexmarProgressWnd=<s> top=<class>
// where <s> is "-" (no such window), "h" (hidden) or "v" (visible), and <class> is the
// visible one of the three top-level windows highest in the z-order ("-": none).
// It ends when STOP-FILE exists or after TIMEOUT-MS. Exit status 0, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kTopLevelClasses[] = {"Irregular", "VexmarVD", "VexmarProgressWnd"};

char WindowState(HWND window) {
  if (!window) return '-';
  return IsWindowVisible(window) ? 'v' : 'h';
}

// The class of the highest visible launcher window in the z-order.
std::string TopClass() {
  for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (!IsWindowVisible(window)) continue;
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    for (const char* wanted : kTopLevelClasses) {
      if (strcmp(name, wanted) == 0) return name;
    }
  }
  return "-";
}

std::string Snapshot() {
  HWND skin = FindWindowA("Irregular", nullptr);
  HWND main = FindWindowA("VexmarVD", nullptr);
  HWND browser = main ? FindWindowExA(main, nullptr, "VexmarBrowser", nullptr) : nullptr;
  HWND progress = FindWindowA("VexmarProgressWnd", nullptr);
  char line[256];
  snprintf(line, sizeof line, "Irregular=%c VexmarVD=%c VexmarBrowser=%c VexmarProgressWnd=%c top=%s",
           WindowState(skin), WindowState(main), WindowState(browser), WindowState(progress),
           TopClass().c_str());
  return line;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: window_watch LOG STOP-FILE TIMEOUT-MS\n");
    return 2;
  }
  const char* logPath = argv[1];
  const char* stopFile = argv[2];
  DWORD timeoutMs = static_cast<DWORD>(strtoul(argv[3], nullptr, 10));
  DWORD start = GetTickCount();
  std::string last;
  while (!FileExists(stopFile) && GetTickCount() - start < timeoutMs) {
    std::string now = Snapshot();
    if (now != last) {
      if (FILE* log = fopen(logPath, "ab")) {
        fprintf(log, "%lu %s\n", static_cast<unsigned long>(GetTickCount() - start), now.c_str());
        fclose(log);
      }
      last = now;
    }
    Sleep(50);
  }
  return 0;
}
