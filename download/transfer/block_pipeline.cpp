/*
 * Push copies the producer's bytes into a ring block, and Hand publishes it by raising m_handed;
 * each Run thread follows with its own count in m_consumed. The gap between m_handed and the
 * smallest of those counts is the number of blocks in use, which WaitForRoom and Finish wait on.
 * The counts change under one mutex, while block bytes are copied and consumed outside it.
 */
#include "download/transfer/block_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace vmr {

BlockPipeline::BlockPipeline(std::vector<Consumer> consumers, size_t blockSize, size_t blocks)
    : m_consumers(std::move(consumers)), m_blockSize(blockSize), m_blocks(std::max<size_t>(blocks, 1)),
      m_sizes(m_blocks.size()), m_consumed(m_consumers.size()) {}

BlockPipeline::~BlockPipeline() { StopThreads(); }

void BlockPipeline::StopThreads() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_abandoned = true;
  }
  m_changed.notify_all();
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
}

bool BlockPipeline::Start(bool ownThreads) {
  m_started = true;
  if (!ownThreads) {
    m_direct = true;
    return true;
  }
  for (auto& block : m_blocks) {
    block.reset(new (std::nothrow) uint8_t[m_blockSize]);
    if (!block) return false;
  }
  try {
    for (size_t i = 0; i < m_consumers.size(); ++i) m_threads.emplace_back([this, i] { Run(i); });
  } catch (const std::system_error&) {
    StopThreads();
    // Nothing has been handed yet, so the threads just joined consumed nothing and the direct path
    // starts at the first byte.
    m_abandoned = false;
    m_direct = true;
  }
  return true;
}

bool BlockPipeline::Consume(size_t consumer, const uint8_t* data, size_t size) {
  try {
    return m_consumers[consumer](data, size);
  } catch (...) {  // nothing leaves a consumer's thread
    return false;
  }
}

uint64_t BlockPipeline::SlowestConsumed() const {
  uint64_t slowest = m_handed;
  for (uint64_t consumed : m_consumed) slowest = std::min(slowest, consumed);
  return slowest;
}

void BlockPipeline::Run(size_t consumer) {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_changed.wait(hold, [&] { return m_abandoned || m_failed || m_consumed[consumer] != m_handed; });
    if (m_abandoned || m_failed) return;
    const size_t slot = size_t(m_consumed[consumer] % m_blocks.size());
    // Consumers work without the lock, so they overlap. The slot stays theirs meanwhile: it is
    // refilled only after the count below has risen.
    hold.unlock();
    const bool taken = Consume(consumer, m_blocks[slot].get(), m_sizes[slot]);
    hold.lock();
    m_failed = m_failed || !taken;
    ++m_consumed[consumer];
    m_changed.notify_all();
  }
}

bool BlockPipeline::WaitForRoom() {
  std::unique_lock<std::mutex> hold(m_lock);
  // With 8 blocks, 10 handed and the slowest consumer done with 2, the gap is 8 and slot 10 % 8 =
  // 2 still holds block 2, so the producer waits.
  m_changed.wait(hold, [this] { return m_failed || m_handed - SlowestConsumed() < m_blocks.size(); });
  return !m_failed;
}

bool BlockPipeline::Hand() {
  const size_t slot = size_t(m_handed % m_blocks.size());
  // Written before m_handed rises, so a consumer that sees the new count also sees this size.
  m_sizes[slot] = m_filled;
  m_filled = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_failed) return false;
    ++m_handed;
  }
  m_changed.notify_all();
  return true;
}

bool BlockPipeline::Push(const uint8_t* data, size_t size) {
  if (!m_started) return false;
  if (m_direct) {
    for (size_t i = 0; i < m_consumers.size() && !m_failed; ++i) m_failed = !Consume(i, data, size);
    return !m_failed;
  }
  while (size != 0) {
    if (m_filled == 0 && !WaitForRoom()) return false;
    uint8_t* block = m_blocks[size_t(m_handed % m_blocks.size())].get();
    const size_t step = std::min(size, m_blockSize - m_filled);
    std::memcpy(block + m_filled, data, step);
    m_filled += step;
    data += step;
    size -= step;
    if (m_filled == m_blockSize && !Hand()) return false;
  }
  return true;
}

bool BlockPipeline::Finish() {
  if (!m_started) return false;
  if (m_direct) return !m_failed;
  if (m_filled != 0 && !Hand()) return false;
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_failed || SlowestConsumed() == m_handed; });
  return !m_failed;
}

}  // namespace vmr
