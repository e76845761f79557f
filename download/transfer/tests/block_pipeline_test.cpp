#include "download/transfer/block_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Every byte reaches each consumer once, in order, whatever the pieces and however slow
// a consumer; no block is larger than asked, and the consumers run off the producer's
// thread, each on its own.
TEST(BlockPipeline, HandsEveryByteInOrder) {
  const Bytes input = Counting(100000);
  const struct {
    size_t block, blocks, piece;
    bool slow;
  } cases[] = {{4096, 8, 1, false},  {4096, 1, 4096, false}, {4096, 2, 10000, true},
               {4096, 8, 10000, true}, {1 << 20, 8, 777, false}, {7, 3, 3, false}};
  for (const auto& c : cases) {
    Bytes output, second;
    size_t largest = 0;
    std::thread::id consumerThread, secondThread;
    vmr::BlockPipeline pipeline({[&](const uint8_t* data, size_t size) {
                                   if (c.slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
                                   output.insert(output.end(), data, data + size);
                                   largest = std::max(largest, size);
                                   consumerThread = std::this_thread::get_id();
                                   return true;
                                 },
                                 [&](const uint8_t* data, size_t size) {
                                   second.insert(second.end(), data, data + size);
                                   secondThread = std::this_thread::get_id();
                                   return true;
                                 }},
                                c.block, c.blocks);
    ASSERT_TRUE(pipeline.Start());
    for (size_t at = 0; at < input.size(); at += c.piece)
      ASSERT_TRUE(pipeline.Push(input.data() + at, std::min(c.piece, input.size() - at)));
    ASSERT_TRUE(pipeline.Finish());
    EXPECT_TRUE(output == input) << c.block << "/" << c.piece;
    EXPECT_TRUE(second == input) << c.block << "/" << c.piece;
    EXPECT_LE(largest, c.block);
    EXPECT_NE(consumerThread, std::this_thread::get_id());
    EXPECT_NE(consumerThread, secondThread);
  }
}

// Without threads of its own, the consumers take the producer's own bytes as they come
// (no copy); a refusal stops it as well.
TEST(BlockPipeline, WithoutThreadsConsumersRunOnTheProducersBytes) {
  const Bytes input = Counting(10000);
  std::vector<const uint8_t*> seen;
  int calls = 0;
  vmr::BlockPipeline pipeline({[&](const uint8_t* data, size_t) {
    seen.push_back(data);
    return ++calls < 3;
  }});
  ASSERT_TRUE(pipeline.Start(false));
  EXPECT_TRUE(pipeline.Push(input.data(), 100));
  EXPECT_TRUE(pipeline.Push(input.data() + 100, 100));
  EXPECT_FALSE(pipeline.Push(input.data() + 200, 100));
  EXPECT_FALSE(pipeline.Push(input.data() + 300, 100));
  EXPECT_FALSE(pipeline.Finish());
  EXPECT_EQ(seen, (std::vector<const uint8_t*>{input.data(), input.data() + 100, input.data() + 200}));
}

// A block refused stops the pipeline: no consumer takes a block once it is known, and
// the producer, kept at most a ring ahead of the slowest consumer, learns it in Push.
TEST(BlockPipeline, ARefusedBlockStopsIt) {
  const Bytes input = Counting(64 * 10);
  std::atomic<int> consumed{0};
  std::atomic<int> otherConsumed{0};
  vmr::BlockPipeline pipeline({[&](const uint8_t*, size_t) { return ++consumed != 3; },
                               [&](const uint8_t*, size_t) { return ++otherConsumed > 0; }},
                              64, 2);
  ASSERT_TRUE(pipeline.Start());
  bool refused = false;
  for (size_t at = 0; at < input.size() && !refused; at += 64) refused = !pipeline.Push(input.data() + at, 64);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(pipeline.Finish());
  EXPECT_EQ(consumed.load(), 3);
  EXPECT_LE(otherConsumed.load(), 3 + 2);
}

// Going before Finish drops what was not taken and joins the threads.
TEST(BlockPipeline, GoesWithoutFinish) {
  std::atomic<int> consumed{0};
  {
    vmr::BlockPipeline pipeline({[&](const uint8_t*, size_t) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   ++consumed;
                                   return true;
                                 }},
                                16);
    ASSERT_TRUE(pipeline.Start());
    const Bytes input = Counting(16 * 3);
    ASSERT_TRUE(pipeline.Push(input.data(), input.size()));
  }
  EXPECT_LT(consumed.load(), 3);  // blocks not yet taken when it went are dropped
}

}  // namespace
