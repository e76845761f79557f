#include "download/transfer/download_thread_pool.h"

#include <process.h>

#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>

namespace vmr {

struct DownloadThreadPool::Core {
  // Either failure throws before the object exists; the owners close what was made.
  Core()
      : QueueAccessSemaphone(CreateSemaphoreA(nullptr, 0, kCapacity + kWorkerCount, nullptr)) {
    // Spelled as the pool's callers expect; do not correct.
    if (!QueueAccessSemaphone.Valid()) throw std::runtime_error("Create QueueAccessSemaphone Failed!");
    QueueNotFullEvent.Reset(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    if (!QueueNotFullEvent.Valid()) throw std::runtime_error("Create QueueNotFullEvent Failed!");
    gates.resize(kWorkerCount);
  }
  // The requests still queued go first; then the event, then the semaphore (reverse
  // order of the members).
  ~Core() {
    for (auto& queue : queues) {
      for (ThreadRequest* request : queue) delete request;
    }
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  size_t Waiting() const { return queues[0].size() + queues[1].size() + queues[2].size(); }

  // Caller holds `lock`. Only a change of state calls into the system.
  void SignalRoom() {
    if (roomSignalled) return;
    SetEvent(QueueNotFullEvent.Get());
    roomSignalled = true;
  }
  void SignalFull() {
    if (!roomSignalled) return;
    ResetEvent(QueueNotFullEvent.Get());
    roomSignalled = false;
  }

  // Front of the highest non-empty level, or null. Caller holds `lock`.
  ThreadRequest* TakeNext() {
    for (int level = 2; level >= 0; --level) {
      if (queues[level].empty()) continue;
      ThreadRequest* request = queues[level].front();
      queues[level].pop_front();
      return request;
    }
    return nullptr;
  }

  // Fixed after construction; the system object is thread-safe.
  common::ScopedHandle QueueAccessSemaphone;  // one count per queued request
  common::ScopedHandle QueueNotFullEvent;     // set and reset only under `lock`
  std::mutex lock;  // guards everything below and the event's state
  bool roomSignalled = true;  // the event's state, read without a call into the system
  std::deque<ThreadRequest*> queues[3];
  bool running = false;  // written by Start and Stop
  bool stopped = false;  // written by Stop
  std::vector<std::shared_ptr<CancelGate>> gates;  // per worker: the request it runs
};

namespace {

struct WorkerContext {
  std::shared_ptr<DownloadThreadPool::Core> core;
  size_t slot = 0;
  uint32_t threadId = 0;
};

// Runs one request; false when it was the pill.
bool RunOne(DownloadThreadPool::Core& core, const WorkerContext& context) {
  ThreadRequest* request = nullptr;
  std::shared_ptr<CancelGate> gate;
  {
    std::lock_guard<std::mutex> hold(core.lock);
    request = core.TakeNext();
    if (request == nullptr) return true;
    core.SignalRoom();
    gate = std::make_shared<CancelGate>();
    core.gates[context.slot] = gate;
  }
  request->AttachCancelGate(gate.get());
  bool pill = false;
  try {
    request->Execute(context.threadId);
  } catch (const DownloadThreadPool::SuicideException&) {
    pill = true;
  } catch (...) {
    // The request failed; its destruction still ends it (a transfer reports then).
  }
  try {
    delete request;
  } catch (...) {
  }
  std::lock_guard<std::mutex> hold(core.lock);
  core.gates[context.slot].reset();
  return !pill;
}

unsigned __stdcall WorkerMain(void* argument) {
  std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(argument));
  DownloadThreadPool::Core& core = *context->core;
  try {
    for (;;) {
      WaitForSingleObject(core.QueueAccessSemaphone.Get(), INFINITE);
      if (!RunOne(core, *context)) break;
    }
  } catch (...) {
    // Nothing leaves a thread body; the worker ends.
  }
  return 0;
}

}  // namespace

bool DownloadThreadPool::SuicidePill::Execute(uint32_t) { throw SuicideException(); }

DownloadThreadPool::DownloadThreadPool() : m_core(std::make_shared<Core>()) {}

DownloadThreadPool::~DownloadThreadPool() {
  // A worker Stop could not end within its bound may still run a request of the
  // owner's, which goes right after the pool: it is waited for.
  if (!Stop()) WaitForLingeringWorkers();
}

bool DownloadThreadPool::Start() {
  std::lock_guard<std::mutex> control(m_controlLock);
  {
    std::lock_guard<std::mutex> hold(m_core->lock);
    // Stopped is for good: its owner is shutting down and waits for no new worker.
    if (m_core->stopped) return false;
    if (m_core->running) return true;
  }
  m_workers.clear();
  m_workers.resize(kWorkerCount);
  for (size_t slot = 0; slot < kWorkerCount; ++slot) {
    auto* context = new (std::nothrow) WorkerContext;
    if (context == nullptr) continue;
    context->core = m_core;
    context->slot = slot;
    unsigned threadId = 0;
    const uintptr_t thread =
        _beginthreadex(nullptr, 0, WorkerMain, context, CREATE_SUSPENDED, &threadId);
    if (thread == 0) {
      delete context;
      continue;
    }
    context->threadId = threadId;
    m_workers[slot].Reset(reinterpret_cast<HANDLE>(thread));
  }
  for (const common::ScopedHandle& worker : m_workers) {
    if (worker.Valid()) ResumeThread(worker.Get());
  }
  std::lock_guard<std::mutex> hold(m_core->lock);
  m_core->running = true;
  return true;
}

bool DownloadThreadPool::Push(int priority, ThreadRequest* request) {
  if (request == nullptr) return false;
  const int level = (priority == 0 || priority == 1) ? priority : 2;
  std::lock_guard<std::mutex> hold(m_core->lock);
  if (!m_core->running || !m_core->roomSignalled) return false;
  try {
    m_core->queues[level].push_back(request);
  } catch (...) {
    return false;
  }
  if (m_core->Waiting() >= kCapacity) m_core->SignalFull();
  ReleaseSemaphore(m_core->QueueAccessSemaphone.Get(), 1, nullptr);
  return true;
}

bool DownloadThreadPool::WaitForRoom(HANDLE alsoWakeOn, DWORD timeoutMs) {
  std::shared_ptr<Core> core;
  {
    std::lock_guard<std::mutex> control(m_controlLock);
    core = m_core;
  }
  HANDLE handles[2] = {core->QueueNotFullEvent.Get(), alsoWakeOn};
  const DWORD count = alsoWakeOn != nullptr ? 2 : 1;
  return WaitForMultipleObjects(count, handles, FALSE, timeoutMs) == WAIT_OBJECT_0;
}

bool DownloadThreadPool::Stop() {
  std::lock_guard<std::mutex> control(m_controlLock);
  if (m_workers.empty()) {
    {
      std::lock_guard<std::mutex> hold(m_core->lock);
      m_core->running = false;
      m_core->stopped = true;
    }
    // A second Stop: the workers the first one left must have ended since.
    for (size_t i = m_lingering.size(); i-- > 0;) {
      if (WaitForSingleObject(m_lingering[i].Get(), 0) == WAIT_OBJECT_0)
        m_lingering.erase(m_lingering.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return m_lingering.empty();
  }
  std::deque<ThreadRequest*> dropped;
  std::vector<std::shared_ptr<CancelGate>> busy;
  {
    std::lock_guard<std::mutex> hold(m_core->lock);
    m_core->running = false;
    m_core->stopped = true;
    // Nothing queued is started any more: the pills go to empty queues.
    for (int level = 2; level >= 0; --level) {
      for (ThreadRequest* request : m_core->queues[level]) dropped.push_back(request);
      m_core->queues[level].clear();
    }
    for (const auto& gate : m_core->gates) {
      if (gate) busy.push_back(gate);
    }
    for (const common::ScopedHandle& worker : m_workers) {
      if (!worker.Valid()) continue;
      auto* pill = new (std::nothrow) SuicidePill;
      if (pill == nullptr) break;
      m_core->queues[2].push_back(pill);
      ReleaseSemaphore(m_core->QueueAccessSemaphone.Get(), 1, nullptr);
    }
    m_core->SignalRoom();
  }
  // Closing the gates first: a running transfer stops and calls nobody any more.
  for (const auto& gate : busy) gate->Cancel();
  for (ThreadRequest* request : dropped) delete request;

  const DWORD started = GetTickCount();
  bool allEnded = true;
  for (common::ScopedHandle& worker : m_workers) {
    if (!worker.Valid()) continue;
    const DWORD spent = GetTickCount() - started;
    if (WaitForSingleObject(worker.Get(), spent < kStopWaitMs ? kStopWaitMs - spent : 0) != WAIT_OBJECT_0) {
      allEnded = false;
      m_lingering.push_back(std::move(worker));  // the destructor waits for it
    }
    worker.Reset();  // each ended one closed right after its wait
  }
  m_workers.clear();
  return allEnded;
}

void DownloadThreadPool::WaitForLingeringWorkers() {
  std::lock_guard<std::mutex> control(m_controlLock);
  for (common::ScopedHandle& worker : m_lingering) WaitForSingleObject(worker.Get(), INFINITE);
  m_lingering.clear();
}

}  // namespace vmr
