#include "launcher/core/restart_rule.h"

namespace launcher {

RestartAction NextRestartAction(unsigned failureCount, bool oldEnvironment) {
  if (oldEnvironment || failureCount < 2) return RestartAction::Restart;
  if (failureCount < 5) return RestartAction::SwitchHostThenRestart;
  return RestartAction::GiveUp;
}

}  // namespace launcher
