// Test helper for the Python end-to-end tests and the demo: asks a running launcher
// to close, as the user's close command does, and answers the question it raises.
//   window_answer CLASS BUTTON TIMEOUT-MS
// Waits for the top-level window of CLASS, posts it the close command, waits for the
// message box of the same process, writes its title and text to standard output (one
// line each, the text's bytes as they are), presses BUTTON (1 OK, 2 Cancel) and waits
// until the box is gone. Exit status 0; 1 when a window or the box did not come; 2 on
// bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/message_wait.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: window_answer CLASS BUTTON TIMEOUT-MS\n");
    return 2;
  }
  const char* className = argv[1];
  int button = atoi(argv[2]);
  DWORD timeoutMs = static_cast<DWORD>(strtoul(argv[3], nullptr, 10));
  HWND window = testbed::WaitForWindow(className, nullptr, timeoutMs);
  if (!window) {
    fprintf(stderr, "window_answer: no window of class %s\n", className);
    return 1;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  harness::MessageBoxSeen box = harness::WaitMessageBox(processId, timeoutMs);
  if (!box.window) {
    fprintf(stderr, "window_answer: no message box\n");
    return 1;
  }
  printf("%s\n%s\n", box.title.c_str(), box.text.c_str());
  fflush(stdout);
  harness::PressButton(box.window, button);
  return testbed::WaitWindowGone(box.window, timeoutMs) ? 0 : 1;
}
