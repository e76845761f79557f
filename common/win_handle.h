// Owns one kernel handle (file, process, thread, event, snapshot) and closes it once.
// Windows only. Either "no handle" value (null or INVALID_HANDLE_VALUE) means empty.
#pragma once
#include <windows.h>

namespace common {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : m_handle(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE Get() const { return m_handle; }
  bool Valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle = nullptr) {
    Close();
    m_handle = handle;
  }
  // Closes now; false when the system refused (a write-behind error surfaces here).
  bool Close() {
    if (!Valid()) return true;
    BOOL closed = CloseHandle(m_handle);
    m_handle = nullptr;
    return closed != FALSE;
  }

 private:
  HANDLE m_handle;
};

}  // namespace common
