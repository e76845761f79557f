// A Win32 critical section that initialises and deletes itself, and the scoped lock
// that enters and leaves it. Windows only. Not movable: waiting threads hold its address.
#pragma once
#include <windows.h>

namespace common {

class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&m_section); }
  ~CriticalSection() { DeleteCriticalSection(&m_section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&m_section); }
  void Leave() { LeaveCriticalSection(&m_section); }
  CRITICAL_SECTION* Native() { return &m_section; }

 private:
  CRITICAL_SECTION m_section;
};

// Holds a critical section for its scope. Takes either our owner or a bare
// CRITICAL_SECTION that someone else initialises.
class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& section) : m_section(section.Native()) {
    EnterCriticalSection(m_section);
  }
  explicit ScopedLock(CRITICAL_SECTION* section) : m_section(section) {
    EnterCriticalSection(m_section);
  }
  ~ScopedLock() { LeaveCriticalSection(m_section); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};

}  // namespace common
