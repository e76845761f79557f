/*
 * Checks which status text a message's two numbers select, when the old text must stay, and how
 * the speed text fits its buffer.
 */
#include "plugin_core/panel_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace plugin_core {
namespace {

TEST(PanelTexts, StatusMessageSelectsText) {
  struct Case {
    long kind, value;
    const char* text;
  } cases[] = {
      {0, 0, "Update version files..."},
      {0, 1, "Update files(0%)..."},  // index 1 is the formatted text with 0
      {0, 2, "Update completed, coming into the game..."},
      {0, 3, "Update list files..."},
      {0, 4, ""},
      {0, 5, ""},
      {2, 42, "Update files(42%)..."},
      {2, 100, "Update files(100%)..."},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty text proves that values 4 and 5 really clear it, rather than leave
    // the buffer alone.
    char out[kPanelTextSize] = "previous";
    ASSERT_TRUE(SelectStatusText(c.kind, c.value, out, sizeof out)) << c.kind << "," << c.value;
    EXPECT_STREQ(c.text, out) << c.kind << "," << c.value;
  }
}

TEST(PanelTexts, StatusMessagesThatChangeNothing) {
  struct Case {
    long kind, value;
  } cases[] = {{1, 0}, {3, 50}, {-1, 0}, {0, 6}, {0, -1}, {0, 100000}};
  // A false result must also leave the buffer untouched, so the status line keeps its last text.
  for (const Case& c : cases) {
    char out[kPanelTextSize] = "previous";
    EXPECT_FALSE(SelectStatusText(c.kind, c.value, out, sizeof out)) << c.kind << "," << c.value;
    EXPECT_STREQ("previous", out);
  }
}

// The later message wins: the "completed" text of (0, 2) is replaced as soon as (2, 100) follows.
TEST(PanelTexts, EndOfFlowLeavesFormattedHundred) {
  char out[kPanelTextSize] = "";
  SelectStatusText(0, 2, out, sizeof out);
  SelectStatusText(2, 100, out, sizeof out);
  EXPECT_STREQ("Update files(100%)...", out);
}

TEST(PanelTexts, SpeedText) {
  char out[kPanelTextSize];
  FormatSpeedText(37, out, sizeof out);
  EXPECT_STREQ("37 kb/s", out);
  FormatSpeedText(0, out, sizeof out);
  EXPECT_STREQ("0 kb/s", out);
  // Four bytes hold three digits and the terminator.
  char tiny[4];
  FormatSpeedText(123456, tiny, sizeof tiny);
  EXPECT_STREQ("123", tiny);  // cut to the field, never past it
}

}  // namespace
}  // namespace plugin_core
