// Arithmetic of the download manager's progress reports: the cycling overall bar, the
// speed measurement and the file percentages. Pure functions over small state blocks;
// no system calls. The state blocks are shared by the pool's workers: the caller
// serialises calls on one block (a short lock is enough; the values only drive display).
#pragma once
#include <cstdint>
#include <string>

namespace vmr {

constexpr uint32_t kCycleBytes = 1048576;

// The overall bar cycles through received bytes, independent of file sizes.
struct CycleState {
  uint32_t bytes = 0;
  uint32_t total = 0;
  bool totalSet = false;
};

// Adds one received chunk and returns the bar value 0..100. `random` gives values
// 0..32767 (the C library's rand()). The first cycle of a state runs to
// (1048576 + r) / 2 bytes, every later one to 1048576 + r; reaching the total shows
// 100 and starts a new cycle.
uint32_t AdvanceCycle(CycleState& state, uint32_t chunkBytes, int (*random)());

struct SpeedState {
  uint32_t bytes = 0;
  uint32_t tick = 0;
  bool tickSet = false;
};

// Adds one received chunk at time `nowTick` (milliseconds, wraps like GetTickCount).
// When more than 1000 ms have passed since the last measurement, stores the bytes of
// that interval / 1024 in *speedKB, starts a new interval and returns true.
bool AdvanceSpeed(SpeedState& state, uint32_t chunkBytes, uint32_t nowTick, int* speedKB);

// File bar value: completed * 100 / expected, integer division; 0 when expected is 0.
int FilePercent(int completed, int expected);

// Status percentage: completed * 100 / expected in floating point, truncated, capped
// at 100; 0 when expected is 0.
int StatusPercent(int completed, int expected);

// The path below the data directory of a notified local file name: the name without
// its first dataDirLength + 1 characters (the folder and its backslash). Empty when the
// name is not longer than that.
std::string RelativeToDataDir(const std::string& localFileName, size_t dataDirLength);

}  // namespace vmr
