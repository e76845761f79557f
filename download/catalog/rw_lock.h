// Reader-writer lock of a catalog file: many readers or one writer; a waiting writer
// keeps new readers out, so writers are never starved by a stream of readers.
// Not recursive: a thread must not take it again while it holds it.
#pragma once
#include <condition_variable>
#include <mutex>

namespace vmr {

class ReaderWriterLock {
 public:
  void LockShared();
  void LockExclusive();
  void Unlock();  // releases either kind

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_nReaders = 0;
  int m_nWaitingWriters = 0;
  bool m_bWriterActive = false;
};

class SharedLock {
 public:
  explicit SharedLock(ReaderWriterLock& lock) : m_lock(lock) { m_lock.LockShared(); }
  ~SharedLock() { m_lock.Unlock(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  ReaderWriterLock& m_lock;
};

class ExclusiveLock {
 public:
  explicit ExclusiveLock(ReaderWriterLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
  ~ExclusiveLock() { m_lock.Unlock(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  ReaderWriterLock& m_lock;
};

}  // namespace vmr
