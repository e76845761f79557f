/*
 * Formats the message into a stack buffer, puts the local time before it and writes the result
 * with a single WriteFile call. Failures are dropped silently, so callers never learn whether a
 * line was logged.
 */
#include "plugin_core/plugin_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "common/fixed_text.h"
#include "common/win_handle.h"

namespace plugin_core {
namespace {

// A missing file counts as not too large, so the caller then creates it through OPEN_ALWAYS.
bool TooLarge(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  return data.nFileSizeHigh != 0 || data.nFileSizeLow > kPluginLogMaxFileSize;
}

}  // namespace

void WritePluginLog(const char* folder, const char* format, ...) {
  if (!folder || !*folder) return;
  char path[MAX_PATH + 16];
  common::FormatText(path, sizeof path, "%s\\plugin.log", folder);

  char text[kPluginLogMaxLine];
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (written < 0) text[0] = '\0';

  SYSTEMTIME now;
  GetLocalTime(&now);
  // The 32 extra bytes hold the timestamp, space, CRLF and NUL around a full-length text.
  char line[kPluginLogMaxLine + 32];
  int length = common::FormatText(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u %s\r\n",
                              now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                              now.wSecond, text);
  if (length < 0) return;
  if (static_cast<size_t>(length) >= sizeof line) length = static_cast<int>(sizeof line) - 1;

  // Size is checked before the write, so the file can pass the limit by one line before
  // CREATE_ALWAYS empties it.
  const bool restart = TooLarge(path);
  // FILE_APPEND_DATA alone makes writes land at the end without a seek, even while another handle
  // is writing.
  common::ScopedHandle file(CreateFileA(path, restart ? GENERIC_WRITE : FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        restart ? CREATE_ALWAYS : OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD done = 0;
  WriteFile(file.Get(), line, static_cast<DWORD>(length), &done, nullptr);
}

}  // namespace plugin_core
