#include "process_closer.h"

#include <tlhelp32.h>

#include <cstring>

namespace vmr {
namespace {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
  ~ScopedHandle() {
    if (m_handle && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return m_handle; }
  bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_handle;
};

DWORD FindProcess(const char* imageName) {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return 0;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    if (strcmp(entry.szExeFile, imageName) == 0) return entry.th32ProcessID;
  }
  return 0;
}

BOOL CALLBACK PostCloseToWindowsOf(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId)) PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

bool CloseProcessByName(const char* imageName, DWORD graceMs) {
  DWORD processId = FindProcess(imageName);
  if (processId == 0) return false;
  ScopedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
  if (!process.valid()) return false;
  EnumWindows(PostCloseToWindowsOf, static_cast<LPARAM>(processId));
  if (WaitForSingleObject(process.get(), graceMs) != WAIT_OBJECT_0) TerminateProcess(process.get(), 0);
  return true;
}

}  // namespace vmr
