/*
 * Finds a key that stands at a word start and copies the characters after the next '=' into the
 * caller's buffer, up to a delimiter or a full buffer.
 */
#include "common/param_value.h"

#include <cstring>

namespace common {

namespace {

bool IsDelimiter(char c) { return c == ' ' || c == ',' || c == ';' || c == '.'; }

// First occurrence of key that starts the text or follows a delimiter.
const char* FindKey(const char* text, const char* key) {
  for (const char* at = strstr(text, key); at; at = strstr(at + 1, key)) {
    if (at == text || IsDelimiter(at[-1])) return at;
  }
  return nullptr;
}

}  // namespace

bool GetParamValue(const char* key, const char* text, char* out, size_t size) {
  if (!text || !key || !out) return false;
  memset(out, 0, size);
  const char* at = FindKey(text, key);
  if (!at) return false;
  const char* equals = strchr(at, '=');
  if (!equals) return true;
  const char* value = equals + 1;
  while (*value == ' ') ++value;
  size_t copied = 0;
  // One byte stays free for the terminating zero left by memset: size 4 and the value 12345 give
  // 123.
  while (copied + 1 < size && value[copied] && !IsDelimiter(value[copied])) {
    out[copied] = value[copied];
    ++copied;
  }
  return true;
}

}  // namespace common
