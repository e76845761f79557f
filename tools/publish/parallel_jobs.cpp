/*
 * Runs numbered jobs on the calling thread and its helpers, which share two atomics: the next
 * index to hand out, and the lowest failed index, where `count` means no failure yet.
 */
#include "tools/publish/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace publish {

size_t RunJobs(size_t count, unsigned threads, const std::function<bool(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailure{count};
  auto work = [&] {
    for (;;) {
      if (firstFailure.load() != count) return;
      size_t index = next.fetch_add(1);
      if (index >= count) return;
      bool ok = false;
      try {
        ok = job(index);
      } catch (...) {
        ok = false;
      }
      if (ok) continue;
      size_t known = firstFailure.load();
      // Only ever lowers the value: if jobs 7 and 4 fail, 4 remains in either order. A failed
      // exchange reloads `known`, and the test runs again.
      while (index < known && !firstFailure.compare_exchange_weak(known, index)) {
      }
    }
  };
  // The caller works too: 8 threads for 3 jobs start 2 helpers, and zero jobs start none.
  unsigned extra = unsigned(std::min<size_t>(std::max(threads, 1u), count ? count : 1)) - 1;
  std::vector<std::thread> pool;
  pool.reserve(extra);
  for (unsigned i = 0; i < extra; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();
  return firstFailure.load();
}

unsigned ThreadCount(unsigned requested) {
  if (requested) return requested;
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace publish
