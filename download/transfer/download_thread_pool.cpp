#include "download/transfer/download_thread_pool.h"

#include <process.h>

#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>

namespace vmr {

struct DownloadThreadPool::Core {
  Core() {
    QueueAccessSemaphone = CreateSemaphoreA(nullptr, 0, kCapacity + kWorkerCount, nullptr);
    if (QueueAccessSemaphone == nullptr) throw std::runtime_error("Create QueueAccessSemaphone Failed!");
    QueueNotFullEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (QueueNotFullEvent == nullptr) {
      CloseHandle(QueueAccessSemaphone);
      throw std::runtime_error("Create QueueNotFullEvent Failed!");
    }
    gates.resize(kWorkerCount);
  }
  ~Core() {
    for (auto& queue : queues) {
      for (ThreadRequest* request : queue) delete request;
    }
    CloseHandle(QueueNotFullEvent);
    CloseHandle(QueueAccessSemaphone);
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  size_t Waiting() const { return queues[0].size() + queues[1].size() + queues[2].size(); }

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

  HANDLE QueueAccessSemaphone = nullptr;
  HANDLE QueueNotFullEvent = nullptr;
  std::mutex lock;  // guards everything below and the event's state
  std::deque<ThreadRequest*> queues[3];
  bool running = false;
  bool stopped = false;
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
    SetEvent(core.QueueNotFullEvent);
    gate = std::make_shared<CancelGate>();
    core.gates[context.slot] = gate;
  }
  request->AttachCancelGate(gate.get());
  bool destroy = true;
  bool pill = false;
  try {
    request->Execute(context.threadId);
  } catch (const DownloadThreadPool::SuicideException&) {
    pill = true;
  } catch (...) {
    destroy = false;  // a request that failed this way is not trusted to destroy itself
  }
  if (destroy) delete request;
  std::lock_guard<std::mutex> hold(core.lock);
  core.gates[context.slot].reset();
  return !pill;
}

unsigned __stdcall WorkerMain(void* argument) {
  std::unique_ptr<WorkerContext> context(static_cast<WorkerContext*>(argument));
  DownloadThreadPool::Core& core = *context->core;
  try {
    for (;;) {
      WaitForSingleObject(core.QueueAccessSemaphone, INFINITE);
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
  if (!m_workers.empty()) Stop();
}

void DownloadThreadPool::Start() {
  {
    std::lock_guard<std::mutex> hold(m_core->lock);
    if (m_core->running) return;
  }
  if (m_core->stopped) {
    // Workers that outlived an earlier Stop keep the old queues; start afresh.
    try {
      m_core = std::make_shared<Core>();
    } catch (...) {
      return;
    }
  }
  m_workers.assign(kWorkerCount, nullptr);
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
    m_workers[slot] = reinterpret_cast<HANDLE>(thread);
  }
  for (HANDLE worker : m_workers) {
    if (worker != nullptr) ResumeThread(worker);
  }
  std::lock_guard<std::mutex> hold(m_core->lock);
  m_core->running = true;
}

bool DownloadThreadPool::Push(int priority, ThreadRequest* request) {
  if (request == nullptr) return false;
  const int level = (priority == 0 || priority == 1) ? priority : 2;
  std::lock_guard<std::mutex> hold(m_core->lock);
  if (!m_core->running || WaitForSingleObject(m_core->QueueNotFullEvent, 0) != WAIT_OBJECT_0) {
    return false;
  }
  try {
    m_core->queues[level].push_back(request);
  } catch (...) {
    return false;
  }
  if (m_core->Waiting() >= kCapacity) ResetEvent(m_core->QueueNotFullEvent);
  ReleaseSemaphore(m_core->QueueAccessSemaphone, 1, nullptr);
  return true;
}

void DownloadThreadPool::Stop() {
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
    for (HANDLE worker : m_workers) {
      if (worker == nullptr) continue;
      auto* pill = new (std::nothrow) SuicidePill;
      if (pill == nullptr) break;
      m_core->queues[2].push_back(pill);
      ReleaseSemaphore(m_core->QueueAccessSemaphone, 1, nullptr);
    }
    SetEvent(m_core->QueueNotFullEvent);
  }
  // Closing the gates first: a running transfer stops and calls nobody any more.
  for (const auto& gate : busy) gate->Cancel();
  for (ThreadRequest* request : dropped) delete request;

  const DWORD started = GetTickCount();
  for (HANDLE worker : m_workers) {
    if (worker == nullptr) continue;
    const DWORD spent = GetTickCount() - started;
    WaitForSingleObject(worker, spent < kStopWaitMs ? kStopWaitMs - spent : 0);
    CloseHandle(worker);
  }
  m_workers.clear();
}

}  // namespace vmr
