// The pool with real worker threads: refusals, priorities, capacity, and Stop with
// idle workers and with workers busy on transfers to a silent server.
#include "download/transfer/download_thread_pool.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <mutex>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/fixed_text.h"
#include "common/win_handle.h"
#include "download/transfer/http_download.h"
#include "download/transfer/wintests/transfer_fixture.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"

namespace vmr {
namespace {

using namespace xfer_test;

int ThreadsOfThisProcess() {
  common::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
       more = Thread32Next(snapshot.Get(), &entry)) {
    count += (entry.th32OwnerProcessID == GetCurrentProcessId());
  }
  return count;
}

// Waits for a manual-reset event given at construction, then notes its label.
struct Journal {
  std::mutex lock;
  std::vector<std::string> order;
  std::atomic<int> destroyed{0};
  std::atomic<int> started{0};
};

class LabelledRequest : public ThreadRequest {
 public:
  LabelledRequest(Journal* journal, std::string label, HANDLE gate = nullptr)
      : m_journal(journal), m_label(std::move(label)), m_gate(gate) {}
  ~LabelledRequest() override { ++m_journal->destroyed; }
  bool Execute(uint32_t) override {
    ++m_journal->started;
    if (m_gate != nullptr) WaitForSingleObject(m_gate, 20000);
    std::lock_guard<std::mutex> hold(m_journal->lock);
    m_journal->order.push_back(m_label);
    return true;
  }

 private:
  Journal* m_journal;
  std::string m_label;
  HANDLE m_gate;
};

// A manual-reset event that held requests wait on. It opens when it goes: declared
// after the pool, it lets the workers go before the pool stops, also when a test ends
// early at a failed assertion.
class Gate {
 public:
  Gate() : m_event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Gate() { Open(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  HANDLE Get() const { return m_event.Get(); }
  void Open() const { SetEvent(m_event.Get()); }

 private:
  common::ScopedHandle m_event;
};

bool WaitFor(const std::function<bool()>& condition) {
  return testbed::PollUntil(condition, 10000, 5);
}

TEST(DownloadThreadPool, PushIsRefusedOutsideStartAndStop) {
  Journal journal;
  DownloadThreadPool pool;
  LabelledRequest request(&journal, "x");
  EXPECT_FALSE(pool.Push(0, &request));
  pool.Start();
  pool.Start();  // a second Start adds no workers
  EXPECT_FALSE(pool.Push(1, nullptr));
  pool.Stop();
  EXPECT_FALSE(pool.Push(2, &request));
}

// Stopped is for good: the owner stops its pool from one thread while its flow may still
// start it from another, and must not find workers running again after its Stop.
TEST(DownloadThreadPool, AStoppedPoolIsNotStartedAgain) {
  static Journal journal;  // outlives a worker that should not exist
  const int before = ThreadsOfThisProcess();
  DownloadThreadPool pool;
  pool.Start();
  EXPECT_TRUE(pool.Stop());
  pool.Start();
  EXPECT_EQ(ThreadsOfThisProcess(), before);
  auto* request = new LabelledRequest(&journal, "after the stop");
  const bool queued = pool.Push(2, request);
  EXPECT_FALSE(queued);
  if (!queued) delete request;
  EXPECT_TRUE(pool.Stop());  // a second Stop finds nothing running
}

// Ignores the pool's cancel, as a worker stuck in a long system call would, and marks
// its end.
class StubbornRequest : public ThreadRequest {
 public:
  explicit StubbornRequest(Journal* journal) : m_journal(journal) {}
  ~StubbornRequest() override { ++m_journal->destroyed; }
  bool Execute(uint32_t) override {
    ++m_journal->started;
    Sleep(DownloadThreadPool::kStopWaitMs + 1500);
    return true;
  }

 private:
  Journal* m_journal;
};

// A worker that outlives Stop's bound is not left running past the pool: whether Stop
// ran first or the destructor stops the pool itself, the destructor waits for it.
TEST(DownloadThreadPool, TheDestructorWaitsForAWorkerStopDidNotSeeEnd) {
  for (const bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst ? "stopped, then destroyed" : "destroyed running");
    static Journal journals[2];  // outlive a worker left running
    Journal& journal = journals[stopFirst ? 0 : 1];
    auto pool = std::make_unique<DownloadThreadPool>();
    pool->Start();
    ASSERT_TRUE(pool->Push(2, new StubbornRequest(&journal)));
    ASSERT_TRUE(WaitFor([&] { return journal.started == 1; }));
    if (stopFirst) {
      EXPECT_FALSE(pool->Stop());
      EXPECT_FALSE(pool->Stop());  // still running: the second Stop says so too
    }
    pool.reset();
    EXPECT_EQ(journal.destroyed, 1);
  }
}

TEST(DownloadThreadPool, PriorityOrderWithOneFreeWorker) {
  // With four workers held and one released per request, the queue is served
  // strictly: 2 before 1 before 0, and in push order within a level.
  Journal journal;
  DownloadThreadPool pool;
  Gate hold, first;
  pool.Start();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.Push(2, new LabelledRequest(&journal, "held", hold.Get())));
  }
  ASSERT_TRUE(pool.Push(2, new LabelledRequest(&journal, "first", first.Get())));
  ASSERT_TRUE(WaitFor([&] { return journal.started == 5; }));
  const std::pair<int, const char*> pushes[] = {{0, "low-a"}, {1, "mid-a"}, {2, "high-a"},
                                                {0, "low-b"}, {7, "high-b"}, {1, "mid-b"}};
  for (const auto& push : pushes) ASSERT_TRUE(pool.Push(push.first, new LabelledRequest(&journal, push.second)));
  first.Open();  // one worker now runs the queued requests one after another
  ASSERT_TRUE(WaitFor([&] { return journal.destroyed == 7; }));
  {
    std::lock_guard<std::mutex> guard(journal.lock);
    const std::vector<std::string> expected = {"first", "high-a", "high-b", "mid-a", "mid-b", "low-a", "low-b"};
    EXPECT_EQ(journal.order, expected);
  }
  hold.Open();
  pool.Stop();
}

TEST(DownloadThreadPool, CapacityRefusesThe3001stUntilAWorkerTakesOne) {
  Journal journal;
  DownloadThreadPool pool;
  Gate release, one;
  pool.Start();
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.Push(2, new LabelledRequest(&journal, "held", release.Get())));
  }
  ASSERT_TRUE(pool.Push(2, new LabelledRequest(&journal, "one", one.Get())));
  ASSERT_TRUE(WaitFor([&] { return journal.started == 5; }));
  for (uint32_t i = 0; i < DownloadThreadPool::kCapacity; ++i) {
    ASSERT_TRUE(
        pool.Push(static_cast<int>(i % 3), new LabelledRequest(&journal, "queued", release.Get())));
  }
  LabelledRequest extra(&journal, "extra");
  EXPECT_FALSE(pool.Push(0, &extra));
  one.Open();  // that worker takes the next request, freeing one place
  EXPECT_TRUE(WaitFor([&] { return journal.started == 6; }));
  auto* accepted = new LabelledRequest(&journal, "accepted");
  EXPECT_TRUE(pool.Push(0, accepted));
  EXPECT_FALSE(pool.Push(0, &extra));
  // Stop drops the 2999 still queued without running them: it drops them at once, while
  // the held workers still run, and only then are they let go.
  const int destroyedBefore = journal.destroyed;
  std::thread stopper([&] { pool.Stop(); });
  const int queued = static_cast<int>(DownloadThreadPool::kCapacity) - 1;
  EXPECT_TRUE(WaitFor([&] { return journal.destroyed - destroyedBefore >= queued; }));
  release.Open();
  stopper.join();
  EXPECT_EQ(6, journal.started);  // the five first ones and the one that took the freed place
}

class ThrowingRequest : public ThreadRequest {
 public:
  explicit ThrowingRequest(Journal* journal) : m_journal(journal) {}
  ~ThrowingRequest() override { ++m_journal->destroyed; }
  bool Execute(uint32_t) override {
    ++m_journal->started;
    throw std::runtime_error("inside a request");
  }

 private:
  Journal* m_journal;
};

TEST(DownloadThreadPool, ARequestThatThrowsIsStillDestroyedAndTheWorkerGoesOn) {
  Journal journal;
  DownloadThreadPool pool;
  pool.Start();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.Push(0, new ThrowingRequest(&journal)));
  ASSERT_TRUE(pool.Push(0, new LabelledRequest(&journal, "after")));
  EXPECT_TRUE(WaitFor([&] { return journal.destroyed == 11; }));
  EXPECT_TRUE(pool.Stop());
}

TEST(DownloadThreadPool, StopEndsIdleWorkersThroughTheirPills) {
  const int before = ThreadsOfThisProcess();
  {
    DownloadThreadPool pool;
    pool.Start();
    EXPECT_EQ(ThreadsOfThisProcess(), before + 5);
    pool.Stop();
    EXPECT_EQ(ThreadsOfThisProcess(), before);
  }
}

// Counts callbacks, and any that come after the pool's Stop has returned.
struct StopWatch {
  std::atomic<bool> stopped{false};
  std::atomic<int> calls{0};
  std::atomic<int> callsAfterStop{0};
  static int Callback(void* context, HttpDownloadNotify*) {
    auto* self = static_cast<StopWatch*>(context);
    ++self->calls;
    if (self->stopped) ++self->callsAfterStop;
    return 1;
  }
};

HttpDownload* NewOwnedTransfer(const std::string& url, const std::string& local, StopWatch* watch) {
  auto* info = new HttpDownloadInfo{};
  common::CopyText(info->url, url.c_str());
  common::CopyText(info->localPath, local.c_str());
  info->localPathCapacity = sizeof info->localPath;
  info->flags = HTTPDF_FLAG_NOTIFY;
  info->callback = &StopWatch::Callback;
  info->callbackContext = watch;
  info->netErrorHook = &PostNetErrorToMainWindow;
  info->owned = 1;
  auto* transfer = new HttpDownload;
  if (!transfer->Init(info)) ADD_FAILURE() << "Init refused " << url;
  return transfer;
}

TEST(DownloadThreadPool, StopWithBusyTransfersCancelsThemWithinItsBound) {
  auto watch = std::make_unique<StopWatch>();
  const std::string folder = NewFolder("stop");
  const int threadsBefore = ThreadsOfThisProcess();
  TakeNetErrors();
  auto pool = std::make_unique<DownloadThreadPool>();
  pool->Start();
  // Five transfers hang on the silent path (head never comes), one each per worker,
  // a slow body stalls, and more wait in the queue.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool->Push(2, NewOwnedTransfer(FaultUrl("/silent"), folder + "\\s" + std::to_string(i), watch.get())));
  }
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool->Push(0, NewOwnedTransfer(FaultUrl("/ok.txt"), folder + "\\q" + std::to_string(i), watch.get())));
  }
  Sleep(500);  // the workers are now inside their receives

  const DWORD start = GetTickCount();
  EXPECT_TRUE(pool->Stop());
  const DWORD spent = GetTickCount() - start;
  watch->stopped = true;
  pool.reset();

  EXPECT_LT(spent, 1000u);  // the cancelled receives end at once, not at their time-out
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);  // every worker ended, none left behind
  Sleep(300);
  EXPECT_EQ(watch->callsAfterStop, 0);
  EXPECT_EQ(watch->calls, 0);  // neither the hung nor the queued ones reported
  EXPECT_EQ(TakeNetErrors(), 0);  // a stopped transfer is no network failure
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(testbed::PathExists(folder + "\\q" + std::to_string(i)));
}

TEST(DownloadThreadPool, StopWhileBodiesStallReportsNothingAfterwards) {
  auto watch = std::make_unique<StopWatch>();
  const std::string folder = NewFolder("stall");
  TakeNetErrors();
  DownloadThreadPool pool;
  pool.Start();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool.Push(1, NewOwnedTransfer(FaultUrl("/stall-body"), folder + "\\b" + std::to_string(i) + ".bin", watch.get())));
  }
  ASSERT_TRUE(WaitFor([&] { return watch->calls >= 5; }));  // the first progress of each
  pool.Stop();
  watch->stopped = true;
  Sleep(300);
  EXPECT_EQ(watch->callsAfterStop, 0);
  EXPECT_EQ(TakeNetErrors(), 0);
}

}  // namespace
}  // namespace vmr
