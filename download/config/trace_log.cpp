/*
 * Stamps and appends trace lines: the variadic form forwards to the va_list form, which moves
 * lastLineTick only once the file has opened, so the time of skipped lines counts toward the next
 * one.
 */
#include "download/config/trace_log.h"

#include <cstdio>

namespace vmr {

void WriteTraceLineV(TraceLog* log, uint32_t nowTick, const char* format, va_list args) {
  if (!log || !log->printLog || !log->path || log->path[0] == '\0' || !format) return;
  FILE* file = fopen(log->path, "a+");
  if (!file) return;
  fseek(file, 0, SEEK_END);
  // Unsigned subtraction survives a tick wrap: from 0xFFFFFFFB to 5 gives 10.
  fprintf(file, "[%d][Elapse=%d]\t\t", static_cast<int>(log->threadId),
          static_cast<int>(nowTick - log->lastLineTick));
  fseek(file, 0, SEEK_END);
  vfprintf(file, format, args);
  fclose(file);
  log->lastLineTick = nowTick;
}

void WriteTraceLine(TraceLog* log, uint32_t nowTick, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteTraceLineV(log, nowTick, format, args);
  va_end(args);
}

}  // namespace vmr
