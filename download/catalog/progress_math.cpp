#include "download/catalog/progress_math.h"

namespace vmr {

uint32_t AdvanceCycle(CycleState& state, uint32_t chunkBytes, int (*random)()) {
  if (!state.totalSet) {
    state.total = (kCycleBytes + uint32_t(random())) / 2;
    state.totalSet = true;
  }
  state.bytes += chunkBytes;
  if (state.bytes >= state.total) {
    state.bytes = 0;
    state.total = kCycleBytes + uint32_t(random());
    return 100;
  }
  return uint32_t(uint64_t(state.bytes) * 100 / state.total);
}

bool AdvanceSpeed(SpeedState& state, uint32_t chunkBytes, uint32_t nowTick, int* speedKB) {
  state.bytes += chunkBytes;
  if (!state.tickSet) {
    state.tick = nowTick;
    state.tickSet = true;
  }
  if (uint32_t(nowTick - state.tick) <= 1000) return false;
  state.tick = nowTick;
  *speedKB = int(state.bytes / 1024);
  state.bytes = 0;
  return true;
}

int FilePercent(int completed, int expected) {
  if (expected == 0) return 0;
  return int(int64_t(completed) * 100 / expected);
}

int StatusPercent(int completed, int expected) {
  if (expected == 0) return 0;
  double percent = double(completed) * 100.0 / double(expected);
  if (percent > 100.0) return 100;
  return int(percent);
}

std::string RelativeToDataDir(const std::string& localFileName, size_t dataDirLength) {
  if (localFileName.size() <= dataDirLength + 1) return std::string();
  return localFileName.substr(dataDirLength + 1);
}

}  // namespace vmr
