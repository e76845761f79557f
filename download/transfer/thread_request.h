// vmr::ThreadRequest: one unit of work of the download thread pool, and the
// cancel gate through which the pool stops a running request from another thread.
#pragma once
#include <cstdint>
#include <mutex>

namespace vmr {

// Guards the calls a running request makes into its requester (callbacks, window
// posts). Once Cancel has returned, no guarded call starts again, and Cancel waits
// for one that is under way. Any thread; the pool owns it and outlives the request.
class CancelGate {
 public:
  // Runs `call` unless the gate is closed. Returns false when it was not run.
  template <typename Call>
  bool RunUnlessCancelled(Call&& call) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bCancelled) return false;
    call();
    return true;
  }
  void Cancel() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bCancelled = true;
  }
  bool IsCancelled() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bCancelled;
  }

 private:
  std::mutex m_lock;
  bool m_bCancelled = false;
};

// Base of everything the pool runs. Created by a requester, owned by the pool once
// pushed, destroyed by the worker that ran it (or by the pool's Stop if never run).
class ThreadRequest {
 public:
  virtual ~ThreadRequest() = default;
  // Runs the work on the calling worker thread; `threadId` is that thread's id
  // (0 when run synchronously). Blocking.
  virtual bool Execute(uint32_t threadId) = 0;

  // Set by the pool before Execute; null when the request runs outside the pool.
  void AttachCancelGate(CancelGate* gate) { m_pCancelGate = gate; }

 protected:
  bool IsCancelled() const { return m_pCancelGate != nullptr && m_pCancelGate->IsCancelled(); }
  // Runs a call into the requester unless the pool has cancelled this request.
  template <typename Call>
  bool CallRequester(Call&& call) {
    if (m_pCancelGate == nullptr) {
      call();
      return true;
    }
    return m_pCancelGate->RunUnlessCancelled(call);
  }

 private:
  CancelGate* m_pCancelGate = nullptr;
};

}  // namespace vmr
