// Arithmetic of the download manager's progress reports: the cycling overall bar, the
// speed measurement and the phase's percentage, which moves by the bytes the phase
// fetches. Pure functions over small state blocks;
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

// File fraction: completed * 100 / expected, integer division; 0 when expected is 0.
int FilePercent(int completed, int expected);

// Progress by bytes. A phase plans, for each queued transfer, the bytes the host will
// send for it: its served size less a kept part that will be continued. Bytes beyond
// a transfer's plan (a kept part that was not continued after all, a body fetched
// again after a cut connection) grow the plan as soon as an answer announces them, so
// the figure never runs ahead of what is left to fetch.
struct TransferBytes {
  uint64_t planned = 0;   // bytes this transfer is counted on to fetch
  uint64_t received = 0;  // body bytes it fetched in this phase, over every answer
  bool finished = false;
};

struct PhaseBytes {
  uint64_t planned = 0;  // sum of the transfers' plans
  uint64_t done = 0;     // bytes received, and the unfetched plan of finished transfers
  int shown = 0;         // highest figure given out
};

// What a transfer will fetch: `servedSize` less `keptBytes` continued (0 when the kept
// bytes are not fewer than the served size).
uint64_t PlannedTransferBytes(uint64_t servedSize, uint64_t keptBytes);

// Sets the plan of `transfer` (0: not known before the answer); a plan set before is
// replaced, and the phase's follows. Never below what the transfer has received.
void PlanTransfer(PhaseBytes& phase, TransferBytes& transfer, uint64_t planned);
// The transfer is not made after all: its plan leaves the phase.
void DropTransfer(PhaseBytes& phase, TransferBytes& transfer);
// One received chunk of `bytes`. `answerBytes`: the bytes of the answer being received
// so far, this chunk included; `answerLength`: its announced length (0: none).
void AddReceived(PhaseBytes& phase, TransferBytes& transfer, uint64_t bytes, uint64_t answerBytes,
                 uint64_t answerLength);
// The transfer stored its file: what of its plan it did not fetch counts as done.
void FinishTransfer(PhaseBytes& phase, TransferBytes& transfer);

// The phase's figure 0..100: done * 100 / planned (by files, `completed` of `expected`,
// while nothing is planned), never below a figure given before, and 100 only once
// every expected file is completed. 0 when `expected` is 0.
int PhasePercent(PhaseBytes& phase, int completed, int expected);

// The path below the data directory of a notified local file name: the name without
// its first dataDirLength + 1 characters (the folder and its backslash). Empty when the
// name is not longer than that.
std::string RelativeToDataDir(const std::string& localFileName, size_t dataDirLength);

}  // namespace vmr
