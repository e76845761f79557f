/*
 * Keeps running byte counts in state blocks the caller owns and derives bar values, speed and
 * percentages from them. A phase's planned and done are the sums of its transfers' shares.
 * PlanTransfer and DropTransfer therefore take the old share out first, AddReceived widens the
 * plan when an answer announces more, and PhasePercent divides the two sums.
 */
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
  // The unsigned difference survives a wrap of the tick: from 0xFFFFFF00 to 0x00000400 it is
  // 0x500, 1280 ms.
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

uint64_t PlannedTransferBytes(uint64_t servedSize, uint64_t keptBytes) {
  return keptBytes < servedSize ? servedSize - keptBytes : 0;
}

void PlanTransfer(PhaseBytes& phase, TransferBytes& transfer, uint64_t planned) {
  phase.planned -= transfer.planned;
  transfer.planned = planned > transfer.received ? planned : transfer.received;
  phase.planned += transfer.planned;
}

void DropTransfer(PhaseBytes& phase, TransferBytes& transfer) {
  phase.planned -= transfer.planned;
  // FinishTransfer raised done to the whole plan, so a finished transfer takes that out; an
  // unfinished one has added only its received bytes.
  phase.done -= transfer.finished ? transfer.planned : transfer.received;
  transfer = TransferBytes();
}

void AddReceived(PhaseBytes& phase, TransferBytes& transfer, uint64_t bytes, uint64_t answerBytes,
                 uint64_t answerLength) {
  if (transfer.finished) return;
  transfer.received += bytes;
  phase.done += bytes;
  // What this transfer will have fetched once the answer is whole.
  uint64_t coming = transfer.received;
  // With 700 planned after a kept 300 of 1000, an answer that restarts at full length and has
  // delivered 100 gives 100 + 900 = 1000, so the plan grows by 300.
  if (answerLength > answerBytes) coming += answerLength - answerBytes;
  if (coming > transfer.planned) PlanTransfer(phase, transfer, coming);
}

void FinishTransfer(PhaseBytes& phase, TransferBytes& transfer) {
  if (transfer.finished) return;
  transfer.finished = true;
  // PlanTransfer and AddReceived keep the plan at or above received, so this difference cannot
  // wrap.
  phase.done += transfer.planned - transfer.received;
}

int PhasePercent(PhaseBytes& phase, int completed, int expected) {
  if (expected <= 0) return 0;
  int percent;
  if (completed >= expected) {
    percent = 100;
  } else {
    const int measured = phase.planned == 0 ? FilePercent(completed, expected)
                                            : int(double(phase.done) * 100.0 / double(phase.planned));
    // All planned bytes can be in while a file is still incomplete, hence the ceiling of 99.
    percent = measured < 99 ? measured : 99;
  }
  if (percent > phase.shown) phase.shown = percent;
  return phase.shown;
}

std::string RelativeToDataDir(const std::string& localFileName, size_t dataDirLength) {
  if (localFileName.size() <= dataDirLength + 1) return std::string();
  return localFileName.substr(dataDirLength + 1);
}

}  // namespace vmr
