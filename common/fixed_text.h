// Fixed-size text fields: every buffer size includes the terminating NUL and
// a value that does not fit is cut to size - 1 bytes. Portable; no system calls.
#pragma once
#include <cstddef>
#include <cstdarg>

namespace common {

// Copies `source` into `out` (size bytes), cutting it to fit. Always NUL-terminates
// when size > 0. A null source clears the field. Returns the bytes copied.
size_t CopyText(char* out, size_t size, const char* source);

template <size_t N>
size_t CopyText(char (&out)[N], const char* source) { return CopyText(out, N, source); }

// snprintf into a fixed field; the result is cut to fit.
int FormatText(char* out, size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

}  // namespace common
