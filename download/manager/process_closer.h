// Ends a running program of the installation before its files are replaced.
// Blocking (up to the grace period); any thread.
#pragma once
#include <windows.h>

namespace vmr {

// Finds the first process whose image name is exactly `imageName` (case-sensitive),
// posts WM_CLOSE to each of its top-level windows, waits up to `graceMs` for it to
// end and terminates it (exit code 0) when it has not. False when none was running.
bool CloseProcessByName(const char* imageName, DWORD graceMs = 3000);

}  // namespace vmr
