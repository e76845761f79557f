// What the main window does after a failed download (WM_HOST_NET_ERROR).
// Portable; no state of its own: the caller keeps the failure count.
#pragma once

namespace launcher {

enum class RestartAction {
  Restart,                // start a new download manager at once, same host
  SwitchHostThenRestart,  // switch to the spare resource host, then start anew
  GiveUp,                 // tell the user; no new download
};

// `failureCount` already counts the failure being handled (1 for the first).
// The old download environment has no spare host policy: it always restarts.
RestartAction NextRestartAction(unsigned failureCount, bool oldEnvironment);

}  // namespace launcher
