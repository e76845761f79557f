/*
 * Turns a failure count into the next step: normally 1 restarts, 2 to 4 switch, 5 ends.
 */
#include "launcher/core/restart_rule.h"

namespace launcher {

RestartAction NextRestartAction(unsigned failureCount, bool oldEnvironment) {
  if (failureCount >= kGiveUpAfterFailures) return RestartAction::GiveUp;
  if (oldEnvironment || failureCount < 2) return RestartAction::Restart;
  return RestartAction::SwitchHostThenRestart;
}

}  // namespace launcher
