// Per-transfer trace log lines: "[<thread id>][Elapse=<ms>]\t\t<message>", written
// only while the run's PrintLog switch is on and the transfer has a trace path. The file is opened,
// appended and closed for every line. Called by the thread that runs the transfer.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace vmr {

struct TraceLog {
  const char* path;        // empty or null: no trace wanted
  uint32_t threadId;       // the worker's id; 0 for a synchronous transfer
  uint32_t lastLineTick;   // tick of the previous line (or of the transfer's start)
  bool printLog;           // the run's PrintLog switch: off, no line
};

// Writes one line stamped with the milliseconds since `log->lastLineTick`, then
// makes `nowTick` the time of the previous line.
void WriteTraceLine(TraceLog* log, uint32_t nowTick, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
void WriteTraceLineV(TraceLog* log, uint32_t nowTick, const char* format, va_list args);

}  // namespace vmr
