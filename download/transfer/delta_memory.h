// vmr::DeltaMemory: the memory the deltas being applied may hold together (a reference
// and a decoder's window each). Small ones share the budget; one larger than what is
// left waits until it runs alone. Made by the requester and shared with its transfers,
// which may outlive it (a worker still ending after its pool's stop).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vmr {

class DeltaMemory {
 public:
  static constexpr uint64_t kDefaultShared = uint64_t(32) << 20;

  explicit DeltaMemory(uint64_t shared = kDefaultShared) : m_shared(shared) {}
  DeltaMemory(const DeltaMemory&) = delete;
  DeltaMemory& operator=(const DeltaMemory&) = delete;

  // Waits until `bytes` may be taken; false when `cancelled()` says so first (it is
  // asked again every `slice`).
  template <typename Cancelled>
  bool Take(uint64_t bytes, Cancelled&& cancelled, std::chrono::milliseconds slice = std::chrono::milliseconds(100)) {
    std::unique_lock<std::mutex> hold(m_lock);
    while (m_taken != 0 && m_taken + bytes > m_shared) {
      if (cancelled()) return false;
      m_freed.wait_for(hold, slice);
    }
    m_taken += bytes;
    return true;
  }
  void Give(uint64_t bytes) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_taken -= bytes;
    }
    m_freed.notify_all();
  }

 private:
  const uint64_t m_shared;
  std::mutex m_lock;
  std::condition_variable m_freed;
  uint64_t m_taken = 0;
};

// What one transfer has taken, given back when it ends.
class DeltaMemoryHeld {
 public:
  DeltaMemoryHeld() = default;
  DeltaMemoryHeld(const DeltaMemoryHeld&) = delete;
  DeltaMemoryHeld& operator=(const DeltaMemoryHeld&) = delete;
  ~DeltaMemoryHeld() {
    if (m_memory != nullptr) m_memory->Give(m_bytes);
  }
  // Once per holder.
  template <typename Cancelled>
  bool Take(DeltaMemory& memory, uint64_t bytes, Cancelled&& cancelled) {
    if (!memory.Take(bytes, cancelled)) return false;
    m_memory = &memory;
    m_bytes = bytes;
    return true;
  }

 private:
  DeltaMemory* m_memory = nullptr;
  uint64_t m_bytes = 0;
};

}  // namespace vmr
