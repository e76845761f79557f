/*
 * Each action looks the companion window up afresh, so no handle is kept that could go stale
 * between calls.
 */
#include "launcher/shell/companion.h"

#include "common/win_handle.h"

namespace launcher {

HWND FindCompanionWindow() { return FindWindowA("transparent", ""); }

bool TerminateWindowProcess(HWND window) {
  DWORD processId = 0;
  if (!window || !GetWindowThreadProcessId(window, &processId) || !processId) return false;
  // A window of this very process is refused, because terminating its owner would end the launcher
  // itself.
  if (processId == GetCurrentProcessId()) return false;
  common::ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
  return process.Valid() && TerminateProcess(process.Get(), 0);
}

void PostToCompanion(UINT message) {
  if (HWND companion = FindCompanionWindow()) PostMessageA(companion, message, 0, 0);
}

LONG WINAPI EndCompanionOnCrash(EXCEPTION_POINTERS*) {
  if (HWND companion = FindCompanionWindow()) {
    TerminateWindowProcess(companion);
    // Looked up again because termination may have failed or not yet finished.
    if (HWND still = FindCompanionWindow()) PostMessageA(still, WM_DESTROY, 0, 0);
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace launcher
