// The process's current directory and the path separator of this platform.
// Any thread; no locks.
#pragma once
#include <cstddef>

namespace common {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Writes the current directory (no trailing separator except at a root) into `out`.
// Returns false and writes an empty text when it does not fit or cannot be read.
bool ReadCurrentDirectory(char* out, size_t size);

}  // namespace common
