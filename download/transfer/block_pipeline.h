// vmr::BlockPipeline: hands bytes, in blocks and in order, to a consumer that runs on a
// thread of its own, while the producer fills the next block: work on the bytes
// (hashing, writing) overlaps the work that makes them. Two blocks are held.
// Push and Finish are called from one thread (the producer's); the consumer runs on the
// pipeline's thread, one block at a time. Where no thread can be had, the consumer runs
// on the producer's thread. Portable C++17; one per stream of bytes.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vmr {

class BlockPipeline {
 public:
  // False stops the pipeline: every later Push and Finish return false.
  using Consumer = std::function<bool(const uint8_t* data, size_t size)>;
  static constexpr size_t kDefaultBlockSize = size_t(4) << 20;

  explicit BlockPipeline(Consumer consumer, size_t blockSize = kDefaultBlockSize);
  // Waits for the block being consumed; one handed but not yet taken is dropped.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // Takes its blocks and thread; false when the blocks cannot be had.
  bool Start();
  // False once the consumer has refused a block (it then runs no more).
  bool Push(const uint8_t* data, size_t size);
  // Hands the last block and waits until every byte is consumed: false when any was refused.
  bool Finish();

 private:
  bool Hand();  // the filled block to the consumer; waits while it still works on the other
  void Run();

  Consumer m_consumer;
  const size_t m_blockSize;
  std::unique_ptr<uint8_t[]> m_blocks[2];
  int m_filling = 0;
  size_t m_filled = 0;

  std::mutex m_lock;
  std::condition_variable m_changed;
  const uint8_t* m_handed = nullptr;  // the block the consumer is to take, or works on
  size_t m_handedSize = 0;
  bool m_failed = false;
  bool m_noThread = false;  // the consumer runs on the producer's thread
  bool m_abandoned = false;  // the pipeline goes: a block not yet taken is dropped
  std::thread m_thread;
};

}  // namespace vmr
