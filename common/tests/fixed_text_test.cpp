#include "fixed_text.h"

#include <gtest/gtest.h>

TEST(FixedText, CutsToSizeMinusOneAndTerminates) {
  char field[4];
  EXPECT_EQ(zw::CopyText(field, "abcdef"), 3u);
  EXPECT_STREQ(field, "abc");
  EXPECT_EQ(zw::CopyText(field, nullptr), 0u);
  EXPECT_STREQ(field, "");
  char formatted[6];
  zw::FormatText(formatted, sizeof formatted, "%s %d", "game", 8000);
  EXPECT_STREQ(formatted, "game ");
}
