// The status and speed texts of the progress panel and the choice of status text
// for a status message. Portable; no system calls; any thread.
#pragma once
#include <cstddef>

namespace plugin_core {

constexpr size_t kPanelTextSize = 65;  // 64 characters and the NUL

// First status text of a start.
extern const char kCheckingStatusText[];

// Status text for WM_HOST_STATUS (kind, value) into `out`. Returns false when the
// message changes nothing (unknown kind, table index outside 0..5).
bool SelectStatusText(long kind, long value, char* out, size_t size);

// "%d kb/s" with the value.
void FormatSpeedText(long kilobytesPerSecond, char* out, size_t size);

}  // namespace plugin_core
