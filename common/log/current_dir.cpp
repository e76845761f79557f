/*
 * Wraps the system call so that every failure gives empty text.
 */
#include "common/log/current_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace common {

bool ReadCurrentDirectory(char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
#ifdef _WIN32
  DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
  // When the buffer is too small, Windows returns the size needed, terminator included.
  if (length == 0 || length >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
#else
  if (!getcwd(out, size)) {
    out[0] = '\0';
    return false;
  }
  return true;
#endif
}

}  // namespace common
