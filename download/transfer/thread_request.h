// vmr::ThreadRequest: one unit of work of the download thread pool, and the
// cancel gate through which the pool stops a running request from another thread.
#pragma once
#include <cstdint>
#include <mutex>

namespace vmr {

// Guards the calls a running request makes into its requester (callbacks, window
// posts). Once Cancel has returned, no guarded call starts again, and Cancel waits
// for one that is under way. Cancel also runs the request's cancel action (closing
// its connection, so a blocked receive ends at once). Any thread; the pool owns it
// and outlives the request.
class CancelGate {
 public:
  using Action = void (*)(void* context);

  // Runs `call(cancelled)` under the gate's lock: a request changes what its cancel
  // action touches only this way.
  template <typename Call>
  void Exclusive(Call&& call) {
    std::lock_guard<std::mutex> lock(m_lock);
    call(m_bCancelled);
  }
  // The action Cancel runs (under the lock); null clears it.
  void SetCancelAction(Action action, void* context) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_action = action;
    m_context = context;
  }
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
    if (m_action != nullptr) m_action(m_context);
  }
  bool IsCancelled() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bCancelled;
  }

 private:
  std::mutex m_lock;
  bool m_bCancelled = false;
  Action m_action = nullptr;
  void* m_context = nullptr;
};

// Base of everything the pool runs. Created by a requester, owned by the pool once
// pushed, destroyed by the worker that ran it (or by the pool's Stop if never run).
class ThreadRequest {
 public:
  virtual ~ThreadRequest() = default;
  // Runs the work on the calling worker thread; `threadId` is that thread's id
  // (0 when run synchronously). Blocking.
  virtual bool Execute(uint32_t threadId) = 0;

  // Set by the pool before Execute; null when the request runs outside the pool (or a
  // gate of the requester's own, which then cancels it).
  void AttachCancelGate(CancelGate* gate) { m_pCancelGate = gate; }

 protected:
  CancelGate* Gate() const { return m_pCancelGate; }
  bool IsCancelled() const { return m_pCancelGate != nullptr && m_pCancelGate->IsCancelled(); }
  // Runs `call(cancelled)` under the gate's lock, or `call(false)` without a gate: how a
  // request changes what its cancel action touches.
  template <typename Call>
  void UnderGate(Call&& call) {
    if (m_pCancelGate != nullptr) {
      m_pCancelGate->Exclusive(call);
    } else {
      call(false);
    }
  }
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
