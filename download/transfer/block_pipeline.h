// vmr::BlockPipeline: hands bytes, in blocks and in order, to consumers that each run on
// a thread of their own (one hashes, one writes, say), each at its own pace through a
// ring of blocks, while the producer fills the next: the work on the bytes overlaps the
// work that makes them. The producer waits only when every block is still wanted.
// Push and Finish are called from one thread (the producer's); each consumer sees every
// block in order, one at a time. Where the threads cannot be had, the consumers run on
// the producer's thread. Portable C++17; one per stream of bytes.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vmr {

class BlockPipeline {
 public:
  // False stops the pipeline: every later Push and Finish return false.
  using Consumer = std::function<bool(const uint8_t* data, size_t size)>;
  // Writes of this size are the cheapest under Wine (measured: 512 KiB pieces take a
  // third of the time of 1 MiB ones).
  static constexpr size_t kDefaultBlockSize = size_t(512) << 10;
  static constexpr size_t kDefaultBlocks = 8;

  explicit BlockPipeline(std::vector<Consumer> consumers, size_t blockSize = kDefaultBlockSize,
                         size_t blocks = kDefaultBlocks);
  // Waits for the blocks being consumed; those not yet taken are dropped.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // Takes its blocks and threads; false when the blocks cannot be had. Without
  // `ownThreads` (a stream too short to gain from them) it takes neither: Push hands the
  // bytes to the consumers at once, on the producer's thread.
  bool Start(bool ownThreads = true);
  // False once a consumer has refused a block.
  bool Push(const uint8_t* data, size_t size);
  // Hands the last block and waits until every byte is consumed: false when any was refused.
  bool Finish();

 private:
  bool Hand();            // the filled block to the consumers
  bool WaitForRoom();     // until the next block to fill is no longer wanted
  void Run(size_t consumer);
  bool Consume(size_t consumer, const uint8_t* data, size_t size);
  void StopThreads();
  uint64_t SlowestConsumed() const;

  std::vector<Consumer> m_consumers;
  const size_t m_blockSize;
  std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
  std::vector<size_t> m_sizes;  // of each handed block
  size_t m_filled = 0;          // bytes in the block being filled

  std::mutex m_lock;
  std::condition_variable m_changed;
  uint64_t m_handed = 0;            // blocks handed so far; block n lies at n % blocks
  std::vector<uint64_t> m_consumed; // per consumer, blocks it is done with
  bool m_failed = false;
  bool m_abandoned = false;         // the threads are to end
  bool m_started = false;
  bool m_direct = false;            // the consumers run on the producer's thread, on its own bytes
  std::vector<std::thread> m_threads;
};

}  // namespace vmr
