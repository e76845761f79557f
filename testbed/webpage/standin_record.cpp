/*
 * Appends event lines to a record file, converts wide text for them, and gives C code an entry
 * point to the same function.
 */
#include "testbed/webpage/standin_record.h"

#include <windows.h>

#include <cstdio>

#include "testbed/webpage/page_objects.h"

namespace testbed {

void Record(const std::string& line) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ZW_WEBPAGE_RECORD", path, sizeof path);
  // A length of at least the buffer size means the path did not fit; it is treated like an unset
  // variable.
  if (length == 0 || length >= sizeof path) return;
  FILE* file = fopen(path, "ab");
  if (!file) return;
  fprintf(file, "%s\n", line.c_str());
  // Without a buffer the call returns the size needed, which is non-zero when the variable exists.
  if (GetEnvironmentVariableA("ZW_WEBPAGE_TRACE", nullptr, 0)) {
    fprintf(stderr, "%lu %s\n", GetTickCount(), line.c_str());
  }
  fclose(file);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The explicit length leaves the terminator out of the count, so the result has exactly the
  // converted bytes.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &result[0], size,
                        nullptr, nullptr);
  }
  return result;
}

}  // namespace testbed

extern "C" void StandinRecord(const char* line) { testbed::Record(line ? line : ""); }
