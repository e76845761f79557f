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

TEST(RestartRuleTest, OldEnvironmentAlwaysRestarts) {
  for (unsigned count : {1u, 2u, 5u, 40u}) {
    EXPECT_EQ(NextRestartAction(count, true), RestartAction::Restart) << count;
  }
}

}  // namespace
}  // namespace launcher
