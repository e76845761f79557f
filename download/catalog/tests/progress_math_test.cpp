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

TEST(ProgressMath, FilePercent) {
  const struct {
    int completed, expected, file;
  } cases[] = {
      {0, 0, 0}, {0, 3, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {30000000, 30000000, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vmr::FilePercent(c.completed, c.expected), c.file) << c.completed << "/" << c.expected;
  }
}

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

TEST(ProgressMath, PlannedBytesLeaveOutAContinuedKeptPart) {
  const struct {
    uint64_t served, kept, planned;
  } cases[] = {
      {300 * kMiB, 0, 300 * kMiB},
      {300 * kMiB, 150 * kMiB, 150 * kMiB},
      {5 * kGiB, 4 * kGiB + 7, kGiB - 7},  // past 4 GiB: no 32-bit wrap
      {0, 0, 0},
      {kMiB, 2 * kMiB, 0},  // a part that cannot be continued plans nothing below zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vmr::PlannedTransferBytes(c.served, c.kept), c.planned) << c.served << " - " << c.kept;
  }
}

// One phase played step by step: the figure after each step.
struct Step {
  enum Kind { kPlan, kAnswer, kReceive, kFinish, kDrop } kind;
  int transfer;
  uint64_t bytes;  // plan: the planned bytes (0: unsized); answer: its announced length; receive: the chunk
  int percent;     // PhasePercent after the step
};

void Play(const char* name, int expected, std::initializer_list<Step> steps) {
  vmr::PhaseBytes phase;
  struct Transfer {
    vmr::TransferBytes bytes;
    uint64_t answerBytes = 0, answerLength = 0;
  } transfers[4];
  int completed = 0;
  int stepIndex = 0;
  for (const Step& step : steps) {
    Transfer& transfer = transfers[step.transfer];
    switch (step.kind) {
      case Step::kPlan: vmr::PlanTransfer(phase, transfer.bytes, step.bytes); break;
      case Step::kAnswer: transfer.answerBytes = 0, transfer.answerLength = step.bytes; break;
      case Step::kReceive:
        transfer.answerBytes += step.bytes;
        vmr::AddReceived(phase, transfer.bytes, step.bytes, transfer.answerBytes, transfer.answerLength);
        break;
      case Step::kFinish: vmr::FinishTransfer(phase, transfer.bytes); ++completed; break;
      case Step::kDrop: vmr::DropTransfer(phase, transfer.bytes); --expected; break;
    }
    EXPECT_EQ(vmr::PhasePercent(phase, completed, expected), step.percent) << name << ", step " << stepIndex;
    EXPECT_LE(phase.done, phase.planned) << name << ", step " << stepIndex;
    ++stepIndex;
  }
}

TEST(ProgressMath, PhasePercentFollowsBytes) {
  // One 300 MiB file among three small ones: the small ones barely move the figure.
  Play("large among small", 4,
       {{Step::kPlan, 0, 100 * 1024, 0},
        {Step::kPlan, 1, 100 * 1024, 0},
        {Step::kPlan, 2, 100 * 1024, 0},
        {Step::kPlan, 3, 300 * kMiB, 0},
        {Step::kAnswer, 0, 100 * 1024, 0},
        {Step::kReceive, 0, 100 * 1024, 0},
        {Step::kFinish, 0, 0, 0},
        {Step::kAnswer, 3, 300 * kMiB, 0},
        {Step::kReceive, 3, 75 * kMiB, 25},
        {Step::kFinish, 1, 0, 25},
        {Step::kFinish, 2, 0, 25},
        {Step::kReceive, 3, 150 * kMiB, 75},
        {Step::kReceive, 3, 75 * kMiB, 99},  // every byte is in, the file not stored yet
        {Step::kFinish, 3, 0, 100}});
  // Past 4 GiB: 6 GiB planned, 3 GiB of them received.
  Play("past 4 GiB", 2,
       {{Step::kPlan, 0, 6 * kGiB - kMiB, 0},
        {Step::kPlan, 1, kMiB, 0},
        {Step::kAnswer, 0, 6 * kGiB - kMiB, 0},
        {Step::kReceive, 0, 3 * kGiB, 50},
        {Step::kReceive, 0, 3 * kGiB - kMiB, 99},
        {Step::kFinish, 0, 0, 99},
        {Step::kFinish, 1, 0, 100}});
}

TEST(ProgressMath, PhasePercentOfAResumedFileStartsAtZero) {
  // 200 MiB served, 150 MiB kept and continued: the 50 MiB fetched are the whole figure.
  Play("resumed", 1,
       {{Step::kPlan, 0, vmr::PlannedTransferBytes(200 * kMiB, 150 * kMiB), 0},
        {Step::kAnswer, 0, 50 * kMiB, 0},
        {Step::kReceive, 0, 5 * kMiB, 10},
        {Step::kReceive, 0, 20 * kMiB, 50},
        {Step::kFinish, 0, 0, 100}});
  // The host sent the whole body instead (a 200 to the range): its first chunk grows
  // the plan by what comes again, and the figure holds rather than going back.
  Play("not continued", 2,
       {{Step::kPlan, 0, vmr::PlannedTransferBytes(200 * kMiB, 150 * kMiB), 0},
        {Step::kPlan, 1, 50 * kMiB, 0},
        {Step::kAnswer, 1, 50 * kMiB, 0},
        {Step::kReceive, 1, 50 * kMiB, 50},
        {Step::kAnswer, 0, 200 * kMiB, 50},
        {Step::kReceive, 0, 25 * kMiB, 50},   // 75 of 250
        {Step::kReceive, 0, 100 * kMiB, 70},  // 175 of 250
        {Step::kFinish, 1, 0, 70},
        {Step::kReceive, 0, 75 * kMiB, 99},
        {Step::kFinish, 0, 0, 100}});
}

TEST(ProgressMath, PhasePercentOfAFileFetchedAgain) {
  // The connection is cut at 80 of 100 MiB and the body comes again from its start:
  // the second answer plans its 100 MiB at once, the figure stays where it was.
  Play("fetched again", 1,
       {{Step::kPlan, 0, 100 * kMiB, 0},
        {Step::kAnswer, 0, 100 * kMiB, 0},
        {Step::kReceive, 0, 80 * kMiB, 80},
        {Step::kAnswer, 0, 100 * kMiB, 80},
        {Step::kReceive, 0, 10 * kMiB, 80},   // 90 of 180
        {Step::kReceive, 0, 72 * kMiB, 90},   // 162 of 180
        {Step::kReceive, 0, 18 * kMiB, 99},
        {Step::kFinish, 0, 0, 100}});
  // Without an announced length the plan grows with the bytes fetched beyond it.
  Play("fetched again, no length", 2,
       {{Step::kPlan, 0, 100 * kMiB, 0},
        {Step::kPlan, 1, 100 * kMiB, 0},
        {Step::kReceive, 0, 80 * kMiB, 40},
        {Step::kReceive, 0, 100 * kMiB, 64},  // 80 beyond the plan: 180 of 280
        {Step::kFinish, 0, 0, 64},
        {Step::kReceive, 1, 20 * kMiB, 71},
        {Step::kFinish, 1, 0, 100}});
  // A file that fails and is not made: its plan leaves the phase, the figure holds.
  Play("dropped", 3,
       {{Step::kPlan, 0, 10 * kMiB, 0},
        {Step::kPlan, 1, 10 * kMiB, 0},
        {Step::kPlan, 2, 20 * kMiB, 0},
        {Step::kReceive, 2, 10 * kMiB, 25},
        {Step::kDrop, 2, 0, 25},
        {Step::kReceive, 0, 10 * kMiB, 50},
        {Step::kFinish, 0, 0, 50},
        {Step::kFinish, 1, 0, 100}});
}

TEST(ProgressMath, PhasePercentWithoutPlannedBytes) {
  // Zero-byte files: the figure goes by files.
  Play("zero bytes", 4,
       {{Step::kPlan, 0, 0, 0},
        {Step::kPlan, 1, 0, 0},
        {Step::kPlan, 2, 0, 0},
        {Step::kPlan, 3, 0, 0},
        {Step::kFinish, 0, 0, 25},
        {Step::kFinish, 1, 0, 50},
        {Step::kFinish, 2, 0, 75},
        {Step::kFinish, 3, 0, 100}});
  // Sizes known only from the answers: planned as they come, never going back.
  Play("unsized", 2,
       {{Step::kPlan, 0, 0, 0},
        {Step::kPlan, 1, 0, 0},
        {Step::kAnswer, 0, 100, 0},
        {Step::kReceive, 0, 40, 40},
        {Step::kReceive, 0, 60, 99},
        {Step::kFinish, 0, 0, 99},  // 100 of 100: the other file is not sized yet
        {Step::kAnswer, 1, 300, 99},
        {Step::kReceive, 1, 100, 99},
        {Step::kReceive, 1, 200, 99},
        {Step::kFinish, 1, 0, 100}});
  vmr::PhaseBytes empty;
  EXPECT_EQ(vmr::PhasePercent(empty, 0, 0), 0);  // nothing expected: as before
}

TEST(ProgressMath, RelativeToDataDir) {
  std::string dataDir = "C:\\Games\\kvrq";
  EXPECT_EQ(vmr::RelativeToDataDir("C:\\Games\\kvrq\\Data\\ui.pak", dataDir.size()), "Data\\ui.pak");
  EXPECT_EQ(vmr::RelativeToDataDir("C:\\Games\\kvrq\\", dataDir.size()), "");
  EXPECT_EQ(vmr::RelativeToDataDir("short", dataDir.size()), "");
}

}  // namespace
