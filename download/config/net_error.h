// WM_HOST_NET_ERROR, the failure report that makes the shell restart the update.
// One outage fails every running transfer of a manager run at once; the shell must
// count it once. So each run has a tag (wParam of the message), and only the first
// failure of the current run is posted; failures of an earlier run are not. The manager
// posts it for its flow and from the hook its transfers report through
// (HttpDownloadInfo::netErrorHook); a transfer posts nothing itself.
// Any thread; the tags are atomics.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/host_messages.h"

namespace vmr {

// A new manager run begins: returns its tag (never 0).
uint32_t BeginNetErrorRun();

// Posts WM_HOST_NET_ERROR(wParam = runTag, lParam = `kind`, a HostNetErrorKind) to
// `window` for the first failure of the current run. Tag 0 (a transfer outside any
// run) posts every time. True when posted.
bool PostNetError(HWND window, uint32_t runTag, unsigned kind = kNetErrorNetwork);

}  // namespace vmr
