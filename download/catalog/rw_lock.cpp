/*
 * One mutex guards the counts, and Unlock wakes all waiters because readers and writers sleep on
 * the same condition variable with different predicates.
 */
#include "download/catalog/rw_lock.h"

namespace vmr {

void ReaderWriterLock::LockShared() {
  std::unique_lock<std::mutex> guard(m_mutex);
  m_changed.wait(guard, [this] { return m_nWaitingWriters == 0 && !m_bWriterActive; });
  ++m_nReaders;
}

void ReaderWriterLock::LockExclusive() {
  std::unique_lock<std::mutex> guard(m_mutex);
  // Counted before the wait, so that LockShared already holds back new readers.
  ++m_nWaitingWriters;
  m_changed.wait(guard, [this] { return m_nReaders == 0 && !m_bWriterActive; });
  --m_nWaitingWriters;
  m_bWriterActive = true;
}

void ReaderWriterLock::Unlock() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_bWriterActive)
      m_bWriterActive = false;
    else if (m_nReaders > 0)
      --m_nReaders;
  }
  m_changed.notify_all();
}

}  // namespace vmr
