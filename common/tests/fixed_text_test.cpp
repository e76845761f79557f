#include "common/fixed_text.h"

#include <gtest/gtest.h>

TEST(FixedText, CutsToSizeMinusOneAndTerminates) {
  char field[4];
  EXPECT_EQ(common::CopyText(field, "abcdef"), 3u);
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(common::CopyText(field, nullptr), 0u);
  EXPECT_STREQ(field, "");
  char formatted[6];
  common::FormatText(formatted, sizeof formatted, "%s %d", "game", 8000);
  EXPECT_STREQ(formatted, "game ");
}
