// common::JoinedThread: runs a piece of work on a thread of its own and joins it at the
// latest when the owner goes, so no early return leaves the thread running. Where no
// thread can be made, the work runs at once on the caller's thread. The work must not
// throw (what it throws is dropped).
#pragma once
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace common {

class JoinedThread {
 public:
  explicit JoinedThread(std::function<void()> work) : m_work(std::move(work)) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      Run();
    }
  }
  ~JoinedThread() { Join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Run() {
    try {
      m_work();
    } catch (...) {
    }
  }

  std::function<void()> m_work;
  std::thread m_thread;
};

}  // namespace common
