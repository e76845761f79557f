#include "launcher/core/restart_rule.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(RestartRuleTest, SpareHostFromTheSecondFailureGiveUpAtTheFifth) {
  const RestartAction expected[] = {
      RestartAction::Restart,               // 1
      RestartAction::SwitchHostThenRestart, // 2
      RestartAction::SwitchHostThenRestart, // 3
      RestartAction::SwitchHostThenRestart, // 4
      RestartAction::GiveUp,                // 5
      RestartAction::GiveUp,                // 6: and after
  };
  for (unsigned count = 1; count <= 6; ++count) {
    EXPECT_EQ(NextRestartAction(count, false), expected[count - 1]) << count;
  }
}

// The old environment has no spare host, but a failure that repeats (a refused
// update) must still end in the give-up box rather than restart without end.
TEST(RestartRuleTest, OldEnvironmentRestartsOnTheSameHostAndGivesUpAtTheFifth) {
  const RestartAction expected[] = {
      RestartAction::Restart, RestartAction::Restart, RestartAction::Restart,
      RestartAction::Restart, RestartAction::GiveUp,  RestartAction::GiveUp,
  };
  for (unsigned count = 1; count <= 6; ++count) {
    EXPECT_EQ(NextRestartAction(count, true), expected[count - 1]) << count;
  }
  EXPECT_EQ(NextRestartAction(1800, true), RestartAction::GiveUp);
}

}  // namespace
}  // namespace launcher
