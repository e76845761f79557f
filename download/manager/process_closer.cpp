/*
 * Turns an image name into a process id through a snapshot, then into a handle for the wait and
 * the termination; the id also picks the windows asked to close.
 */
#include "download/manager/process_closer.h"

#include <tlhelp32.h>

#include <cstring>

#include "common/win_handle.h"

namespace vmr {
namespace {

using common::ScopedHandle;

DWORD FindProcess(const char* imageName) {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) return 0;
  PROCESSENTRY32 entry = {};
  // Process32First fails unless the size is set.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.Get(), &entry); more;
       more = Process32Next(snapshot.Get(), &entry)) {
    if (strcmp(entry.szExeFile, imageName) == 0) return entry.th32ProcessID;
  }
  return 0;
}

BOOL CALLBACK PostCloseToWindowsOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Posted, not sent, so a hung window cannot block the caller.
  if (owner == static_cast<DWORD>(processId)) PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

bool CloseProcessByName(const char* imageName, DWORD graceMs) {
  DWORD processId = FindProcess(imageName);
  if (processId == 0) return false;
  ScopedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
  if (!process.Valid()) return false;
  EnumWindows(PostCloseToWindowsOf, static_cast<LPARAM>(processId));
  // A process without top-level windows gets no message and, unless it ends by itself, uses up the
  // whole grace period.
  if (WaitForSingleObject(process.Get(), graceMs) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 0);
  return true;
}

}  // namespace vmr
