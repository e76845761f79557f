/*
 * Fills caller-owned text buffers; a null or zero-sized one is left alone.
 */
#include "common/fixed_text.h"

#include <cstdio>
#include <cstring>

namespace common {

size_t CopyText(char* out, size_t size, const char* source) {
  if (!out || size == 0) return 0;
  if (!source) {
    out[0] = '\0';
    return 0;
  }
  size_t length = strnlen(source, size - 1);
  memcpy(out, source, length);
  out[length] = '\0';
  return length;
}

int FormatText(char* out, size_t size, const char* format, ...) {
  if (!out || size == 0) return 0;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(out, size, format, args);
  va_end(args);
  if (written < 0) out[0] = '\0';
  // This is the length of the uncut text, so a value of size or more means it was cut.
  return written;
}

}  // namespace common
