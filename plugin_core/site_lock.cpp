/*
 * Matches a page's origin against the allowed list by whole-string comparison, and separately
 * turns an origin into text for one log line.
 */
#include "plugin_core/site_lock.h"

#include <cctype>
#include <cstring>

namespace plugin_core {
namespace {

// Length without one trailing '/'.
size_t TrimmedLength(const char* text) {
  size_t length = strlen(text);
  if (length > 0 && text[length - 1] == '/') --length;
  return length;
}

bool SameOrigin(const char* a, const char* b) {
  size_t length = TrimmedLength(a);
  // "/" and "" both trim to length 0, so neither matches anything as a list entry.
  if (length == 0 || length != TrimmedLength(b)) return false;
  for (size_t i = 0; i < length; ++i) {
    // tolower is undefined for negative char values, so bytes from 0x80 up are converted first.
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

bool IsOriginAllowed(const char* origin, const std::vector<std::string>& allowed) {
  if (!origin || !*origin) return false;
  for (const std::string& entry : allowed) {
    if (SameOrigin(origin, entry.c_str())) return true;
  }
  return false;
}

void SanitizeForLog(const char* origin, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t length = 0;
  // Keeps one byte for the terminator: size 32 copies at most 31.
  for (; origin && origin[length] && length + 1 < size; ++length) {
    unsigned char c = static_cast<unsigned char>(origin[length]);
    out[length] = (c < 0x20 || c == 0x7f || c == '"' || c == '\'') ? '?' : static_cast<char>(c);
  }
  out[length] = '\0';
}

}  // namespace plugin_core
