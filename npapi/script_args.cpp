/*
 * Turns untyped script variants into the ints and the bounded C string the plugin works with,
 * writing size results only when both conversions succeed.
 */
#include "npapi/script_args.h"

#include <cmath>
#include <cstring>

namespace npapi {
namespace {

bool TruncateToInt(double value, int* out) {
  // NaN would pass both range comparisons below, so it has to be stopped here before the cast.
  if (!std::isfinite(value)) return false;
  // Truncating first lets 2147483647.9 pass as 2147483647.
  double whole = std::trunc(value);
  if (whole < -2147483648.0 || whole > 2147483647.0) return false;
  *out = static_cast<int>(whole);
  return true;
}

}  // namespace

bool ResetSizeArguments(const NPVariant& width, const NPVariant& height, int* outWidth,
                        int* outHeight) {
  if (width.type == NPVariantType_Int32 && height.type == NPVariantType_Int32) {
    *outWidth = width.value.intValue;
    *outHeight = height.value.intValue;
    return true;
  }
  if (width.type == NPVariantType_Double && height.type == NPVariantType_Double) {
    int w = 0, h = 0;
    if (!TruncateToInt(width.value.doubleValue, &w) || !TruncateToInt(height.value.doubleValue, &h))
      return false;
    *outWidth = w;
    *outHeight = h;
    return true;
  }
  return false;
}

bool StartCommandArgument(const NPVariant& command, char* out, size_t size) {
  // Without this, size - 1 would wrap around.
  if (size == 0) return false;
  out[0] = '\0';
  if (command.type != NPVariantType_String) return false;
  const NPString& text = command.value.stringValue;
  size_t length = text.UTF8Characters ? text.UTF8Length : 0;
  // With a 512-byte field, 700 bytes become 511.
  if (length > size - 1) length = size - 1;
  if (length) std::memcpy(out, text.UTF8Characters, length);
  out[length] = '\0';
  return true;
}

}  // namespace npapi
