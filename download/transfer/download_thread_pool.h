// vmr::DownloadThreadPool: a bounded three-level queue of ThreadRequests run by
// five worker threads. Push never waits (it refuses when stopped or full); the
// pool owns a request from an accepted Push until a worker has run and destroyed it.
//
// Threads: Push and Start from the requester's thread; Stop may come from another
// thread (the manager stops its pool from the main thread while its flow thread may
// be starting it), so Start and Stop are serialised, and a stopped pool is never
// started again. Destruction from the owner once
// no other thread uses the pool. Stop cancels running requests and waits for the
// workers within kStopWaitMs; once it returns, no request of this pool calls its
// requester again, and a worker that has not ended yet touches only state it shares
// by reference. A running request that throws is destroyed all the same.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/win_handle.h"
#include "download/transfer/thread_request.h"

namespace vmr {

class DownloadThreadPool {
 public:
  // Thrown by SuicidePill, caught only by the worker loop (deliberately no base).
  class SuicideException {};

  // Ends the worker that takes it.
  class SuicidePill : public ThreadRequest {
   public:
    bool Execute(uint32_t threadId) override;
  };

  static constexpr uint32_t kCapacity = 3000;     // requests waiting in all three queues
  static constexpr uint32_t kWorkerCount = 5;
  static constexpr DWORD kStopWaitMs = 5000;      // Stop's bound for cancelled workers to end

  // Throws std::runtime_error("Create QueueAccessSemaphone Failed!") or
  // ("Create QueueNotFullEvent Failed!") when the synchronisation objects cannot be made.
  DownloadThreadPool();
  ~DownloadThreadPool();
  DownloadThreadPool(const DownloadThreadPool&) = delete;
  DownloadThreadPool& operator=(const DownloadThreadPool&) = delete;

  // Starts the workers; true when they run. A stopped pool stays stopped: false.
  bool Start();
  // Priority 0, 1 or 2 (anything else counts as 2; 2 runs first). True: queued and
  // now owned by the pool. False: refused, the caller still owns `request`.
  bool Push(int priority, ThreadRequest* request);
  // Waits until the queue has room, `alsoWakeOn` (may be null) is signalled, or the
  // time is up. True only for room. Requester's thread.
  bool WaitForRoom(HANDLE alsoWakeOn, DWORD timeoutMs);
  // True when every worker has ended within kStopWaitMs (a second Stop: when every
  // worker had ended by the first). The destructor stops the pool too, and waits
  // without bound for the workers that outlived the bound.
  bool Stop();

  struct Core;  // the queues and signals, shared with the workers

 private:
  void WaitForLingeringWorkers();

  std::mutex m_controlLock;      // held through Start and Stop
  std::shared_ptr<Core> m_core;  // under m_controlLock
  std::vector<common::ScopedHandle> m_workers;  // Start fills, Stop empties; under m_controlLock
  std::vector<common::ScopedHandle> m_lingering;  // workers Stop did not see end; under m_controlLock
};

}  // namespace vmr
