#include "download/catalog/progress_math.h"

#include <gtest/gtest.h>

namespace {

int g_nextRandom;
int FixedRandom() { return g_nextRandom; }

TEST(ProgressMath, CycleRunsToHalfTheTotalFirstThenTheWholeTotal) {
  vmr::CycleState state;
  g_nextRandom = 2;  // first total (1048576 + 2) / 2 = 524289
  EXPECT_EQ(vmr::AdvanceCycle(state, 262144, FixedRandom), 49u);  // 262144*100/524289
  EXPECT_EQ(state.total, 524289u);
  g_nextRandom = 100;
  EXPECT_EQ(vmr::AdvanceCycle(state, 262145, FixedRandom), 100u);  // reached: 100, new cycle
  EXPECT_EQ(state.bytes, 0u);
  EXPECT_EQ(state.total, 1048676u);
  EXPECT_EQ(vmr::AdvanceCycle(state, 1048675, FixedRandom), 99u);
  EXPECT_EQ(vmr::AdvanceCycle(state, 1, FixedRandom), 100u);
}

TEST(ProgressMath, CycleHandlesChunksLargerThanACycle) {
  vmr::CycleState state;
  g_nextRandom = 32767;
  EXPECT_EQ(vmr::AdvanceCycle(state, 0xFFFFFFFFu, FixedRandom), 100u);
  EXPECT_EQ(vmr::AdvanceCycle(state, 0, FixedRandom), 0u);
}

TEST(ProgressMath, SpeedIsMeasuredOncePerSecond) {
  vmr::SpeedState state;
  int speed = -1;
  EXPECT_FALSE(vmr::AdvanceSpeed(state, 4096, 5000, &speed));   // first call sets the tick
  EXPECT_FALSE(vmr::AdvanceSpeed(state, 4096, 6000, &speed));   // exactly 1000 ms: not yet
  EXPECT_TRUE(vmr::AdvanceSpeed(state, 2047, 6001, &speed));    // more than 1000 ms
  EXPECT_EQ(speed, 9);                                          // 10239 / 1024, truncated
  EXPECT_FALSE(vmr::AdvanceSpeed(state, 1024, 6500, &speed));
  EXPECT_TRUE(vmr::AdvanceSpeed(state, 1024, 7002, &speed));
  EXPECT_EQ(speed, 2);
}

TEST(ProgressMath, SpeedSurvivesTheTickCounterWrapping) {
  vmr::SpeedState state;
  int speed = -1;
  EXPECT_FALSE(vmr::AdvanceSpeed(state, 1024, 0xFFFFFF00u, &speed));
  EXPECT_FALSE(vmr::AdvanceSpeed(state, 1024, 0x00000100u, &speed));  // 512 ms later
  EXPECT_TRUE(vmr::AdvanceSpeed(state, 1024, 0x00000400u, &speed));   // 1280 ms later
  EXPECT_EQ(speed, 3);
}

TEST(ProgressMath, Percentages) {
  const struct {
    int completed, expected, file, status;
  } cases[] = {
      {0, 0, 0, 0},   {0, 3, 0, 0},   {1, 3, 33, 33},  {2, 3, 66, 66}, {3, 3, 100, 100},
      {4, 3, 133, 100},  // a failed transfer that notifies twice: the status stops at 100
      {30000000, 30000000, 100, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vmr::FilePercent(c.completed, c.expected), c.file) << c.completed << "/" << c.expected;
    EXPECT_EQ(vmr::StatusPercent(c.completed, c.expected), c.status) << c.completed << "/" << c.expected;
  }
}

TEST(ProgressMath, RelativeToDataDir) {
  std::string dataDir = "C:\\Games\\kvrq";
  EXPECT_EQ(vmr::RelativeToDataDir("C:\\Games\\kvrq\\Data\\ui.pak", dataDir.size()), "Data\\ui.pak");
  EXPECT_EQ(vmr::RelativeToDataDir("C:\\Games\\kvrq\\", dataDir.size()), "");
  EXPECT_EQ(vmr::RelativeToDataDir("short", dataDir.size()), "");
}

}  // namespace
