/*
 * Numbers the runs and lets one tagged failure per run through to the window.
 */
#include "download/config/net_error.h"

#include <atomic>

#include "common/host_messages.h"

namespace vmr {
namespace {

std::atomic<uint32_t> g_lastRun{0};
std::atomic<uint32_t> g_currentRun{0};
std::atomic<uint32_t> g_reportedRun{0};

}  // namespace

uint32_t BeginNetErrorRun() {
  uint32_t tag = ++g_lastRun;
  // Zero means "no run", so a counter wrapping from 0xFFFFFFFF skips to 1.
  if (tag == 0) tag = ++g_lastRun;
  g_currentRun = tag;
  return tag;
}

bool PostNetError(HWND window, uint32_t runTag, unsigned kind) {
  if (window == nullptr) return false;
  if (runTag != 0) {
    if (runTag != g_currentRun.load()) return false;           // an earlier run's late failure
    // The atomic exchange lets just one of several simultaneous failures see the old tag.
    if (g_reportedRun.exchange(runTag) == runTag) return false;  // this run has reported
  }
  return PostMessageA(window, WM_HOST_NET_ERROR, runTag, kind) != FALSE;
}

}  // namespace vmr
