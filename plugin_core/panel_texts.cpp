/*
 * Turns a status message's kind and value into panel text, either from a fixed table or from a
 * percentage format. The caller owns the buffer, and a false result leaves it untouched, so the
 * text already there can stay.
 */
#include "plugin_core/panel_texts.h"

#include "common/fixed_text.h"

namespace plugin_core {

const char kCheckingStatusText[] = "Checking local resource...";

namespace {

// Status table selected by WM_HOST_STATUS (0, index). Entry 1 is never shown:
// index 1 selects the formatted text with 0 instead.
const char kStatusTable[6][64] = {
    "Update version files...",
    "Update resource files...",
    "Update completed, coming into the game...",
    "Update list files...",
    "",
    "",
};

constexpr long kTableText = 0;
constexpr long kFormattedPercent = 2;

}  // namespace

bool SelectStatusText(long kind, long value, char* out, size_t size) {
  if (kind == kTableText) {
    if (value == 1) {
      common::FormatText(out, size, "Update files(%d%%)...", 0);
      return true;
    }
    // Keeps the index inside the six table rows; 1 was handled above.
    if (value < 0 || value > 5) return false;
    common::CopyText(out, size, kStatusTable[value]);
    return true;
  }
  if (kind == kFormattedPercent) {
    // The percentage is not clamped here: 40 gives "Update files(40%)...", and 150 would show as
    // 150%.
    common::FormatText(out, size, "Update files(%d%%)...", static_cast<int>(value));
    return true;
  }
  return false;
}

void FormatSpeedText(long kilobytesPerSecond, char* out, size_t size) {
  common::FormatText(out, size, "%d kb/s", static_cast<int>(kilobytesPerSecond));
}

}  // namespace plugin_core
