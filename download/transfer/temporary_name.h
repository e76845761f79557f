// The name of the engine's own temporary files (see file_store.h), portable so that the
// checks of catalog entries can refuse it: kTemporaryPrefix + 8 hex digits +
// kTemporarySuffix. The '%' in it is a character the publisher never accepts in a name,
// so no published file can take the name, and no catalog entry may name it: the sweep
// of stale temporary files can never delete a file the update delivered.
// Pure functions; any thread.
#pragma once
#include <cctype>
#include <cstddef>
#include <cstring>

namespace vmr {

constexpr char kTemporaryPrefix[] = "~zw%";
constexpr char kTemporarySuffix[] = ".part";
constexpr size_t kTemporaryDigits = 8;

// True for a file name (no folder) of the form our temporary files have, as written
// (lower-case prefix and suffix, hex digits of either case).
inline bool IsTemporaryFileName(const char* name) {
  const size_t prefix = strlen(kTemporaryPrefix), suffix = strlen(kTemporarySuffix);
  if (strlen(name) != prefix + kTemporaryDigits + suffix) return false;
  if (strncmp(name, kTemporaryPrefix, prefix) != 0) return false;
  for (size_t i = prefix; i < prefix + kTemporaryDigits; ++i) {
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return strcmp(name + prefix + kTemporaryDigits, kTemporarySuffix) == 0;
}

}  // namespace vmr
