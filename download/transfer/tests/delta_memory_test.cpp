#include "download/transfer/delta_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vmr {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(1);

TEST(DeltaMemory, SmallDeltasShareTheBudgetALargeOneRunsAlone) {
  DeltaMemory memory(100);
  const auto never = [] { return false; };
  ASSERT_TRUE(memory.Take(40, never, kSlice));
  ASSERT_TRUE(memory.Take(60, never, kSlice));  // exactly the budget

  // More than the budget holds waits until everything before it is given back...
  std::atomic<bool> taken{false};
  std::thread large([&] { taken = memory.Take(500, never, kSlice); });
  memory.Give(40);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken);
  memory.Give(60);
  large.join();
  EXPECT_TRUE(taken);  // ...and then runs alone

  // While it runs, even a small one waits; a cancelled wait gives up without taking.
  int asked = 0;
  EXPECT_FALSE(memory.Take(1, [&] { return ++asked > 3; }, kSlice));
  memory.Give(500);
  EXPECT_TRUE(memory.Take(100, never, kSlice));
}

TEST(DeltaMemory, AHolderGivesBackWhatItTookOnce) {
  DeltaMemory memory(10);
  const auto never = [] { return false; };
  {
    DeltaMemoryHeld held;
    ASSERT_TRUE(held.Take(memory, 10, never));
  }
  { DeltaMemoryHeld nothingTaken; }
  // Everything is free again: a second full take does not wait.
  int asked = 0;
  EXPECT_TRUE(memory.Take(10, [&] { return ++asked > 0; }, kSlice));
}

}  // namespace
}  // namespace vmr
