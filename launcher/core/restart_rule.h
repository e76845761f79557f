// What the main window does after a failed download (WM_HOST_NET_ERROR).
// Portable; no state of its own: the caller keeps the failure count.
#pragma once

namespace launcher {

enum class RestartAction {
  Restart,                // start a new download manager at once, same host
  SwitchHostThenRestart,  // switch to the spare resource host, then start anew
  GiveUp,                 // tell the user; no new download
};

// Failures after which the launcher gives up, in either environment.
constexpr unsigned kGiveUpAfterFailures = 5;

// `failureCount` already counts the failure being handled (1 for the first).
// The old download environment has no spare host: it restarts on the same host, and
// gives up at the same count (a failure that repeats must not restart without end).
RestartAction NextRestartAction(unsigned failureCount, bool oldEnvironment);

}  // namespace launcher
