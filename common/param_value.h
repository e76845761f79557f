// The key=value scanner of start commands, shared by the launcher and both plugins.
// Portable; no system calls; any thread.
#pragma once
#include <cstddef>

namespace common {

// Looks `key` up in `text` and copies its value into `out` (size bytes, cut to fit).
// A key counts only at the start of the text or after ' ', ',', ';' or '.';
// the value runs to the next ' ', ',', ';', '.' or the end. Clears `out` first.
// Returns true when the key was found (the value may be empty).
bool GetParamValue(const char* key, const char* text, char* out, size_t size);

}  // namespace common
