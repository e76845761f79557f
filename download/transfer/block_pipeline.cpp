#include "download/transfer/block_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace vmr {

BlockPipeline::BlockPipeline(Consumer consumer, size_t blockSize)
    : m_consumer(std::move(consumer)), m_blockSize(blockSize) {}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_abandoned = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool BlockPipeline::Start() {
  for (auto& block : m_blocks) {
    block.reset(new (std::nothrow) uint8_t[m_blockSize]);
    if (!block) return false;
  }
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    m_noThread = true;
  }
  return true;
}

void BlockPipeline::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_changed.wait(hold, [this] { return m_abandoned || m_handed != nullptr; });
    if (m_abandoned) return;
    const uint8_t* block = m_handed;
    const size_t size = m_handedSize;
    hold.unlock();
    bool taken = false;
    try {
      taken = m_consumer(block, size);
    } catch (...) {  // nothing leaves the thread
    }
    hold.lock();
    m_failed = m_failed || !taken;
    m_handed = nullptr;
    m_changed.notify_all();
    if (m_failed) return;
  }
}

bool BlockPipeline::Hand() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_handed == nullptr; });
  if (m_failed) return false;
  if (m_noThread) {
    hold.unlock();
    const bool taken = m_consumer(m_blocks[m_filling].get(), m_filled);
    hold.lock();
    m_failed = !taken;
  } else {
    m_handed = m_blocks[m_filling].get();
    m_handedSize = m_filled;
    m_changed.notify_all();
  }
  m_filling = 1 - m_filling;
  m_filled = 0;
  return !m_failed;
}

bool BlockPipeline::Push(const uint8_t* data, size_t size) {
  if (!m_blocks[0]) return false;
  while (size != 0) {
    const size_t step = std::min(size, m_blockSize - m_filled);
    std::memcpy(m_blocks[m_filling].get() + m_filled, data, step);
    m_filled += step;
    data += step;
    size -= step;
    if (m_filled == m_blockSize && !Hand()) return false;
  }
  return true;
}

bool BlockPipeline::Finish() {
  if (!m_blocks[0]) return false;
  if (m_filled != 0 && !Hand()) return false;
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_handed == nullptr; });
  return !m_failed;
}

}  // namespace vmr
