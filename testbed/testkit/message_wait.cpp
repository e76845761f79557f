/*
 * Builds the waits on two loops: DispatchUntil, which handles the thread's messages, and
 * PollUntil, which only sleeps between checks. The pump, message and window waits are predicates
 * handed to DispatchUntil, directly or through PumpUntil. Both loops test the condition before
 * looking at the clock and once more at the time-out.
 */
#include "testbed/testkit/message_wait.h"

#include <cstring>

namespace testbed {
namespace {

// How long one wait for new input lasts at most: conditions that no message
// announces (a window of another process appears) are checked this often.
constexpr DWORD kSliceMs = 20;

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
DWORD Since(DWORD start) { return GetTickCount() - start; }

struct WindowSearch {
  DWORD processId;
  const char* className;
  HWND found;
};

// EnumWindows passes the WindowSearch through as context; TRUE goes on to the next window, FALSE
// stops at the first match.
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

}  // namespace

bool DispatchUntil(const std::function<bool(const MSG*)>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done(nullptr)) return true;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return false;
      if (done(&message)) return true;
      TranslateMessage(&message);
      DispatchMessageA(&message);
      // Checked after every dispatch, so a state that a later message would undo is not missed.
      if (done(nullptr)) return true;
    }
    const DWORD elapsed = Since(start);
    if (elapsed >= timeoutMs) return done(nullptr);
    const DWORD left = timeoutMs - elapsed;
    // Without handles this sleeps until input arrives or the slice ends. With 5 ms left it waits
    // 5, not 20, to keep to the time-out.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kSliceMs ? left : kSliceMs, QS_ALLINPUT);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  // Real messages are answered with false, so they are dispatched and not withheld.
  return DispatchUntil([&done](const MSG* message) { return message == nullptr && done(); },
                       timeoutMs);
}

void PumpFor(DWORD milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

bool WaitForMessage(UINT message, DWORD timeoutMs, MSG* taken) {
  return DispatchUntil(
      [message, taken](const MSG* seen) {
        // The calls with nullptr carry no message and cannot match.
        if (seen == nullptr || seen->message != message) return false;
        if (taken) *taken = *seen;
        return true;
      },
      timeoutMs);
}

bool PollUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD intervalMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (Since(start) >= timeoutMs) return done();
    Sleep(intervalMs);
  }
  return true;
}

HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs) {
  HWND found = nullptr;
  // The predicate stores each search result, so after a time-out `found` holds the nullptr of the
  // last check.
  PumpUntil([&] { return (found = FindWindowA(className, title)) != nullptr; }, timeoutMs);
  return found;
}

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

bool WaitWindowGone(HWND window, DWORD timeoutMs) {
  return PumpUntil([window] { return !IsWindow(window); }, timeoutMs);
}

}  // namespace testbed
