// Named logs ("RequestDownFile.log", "DownFileElapse.log"): written only while the
// run's LogEnable switch is on, each kept open from its first line until CloseAllNamedLogs.
// Any thread: the registry and every write are serialised by one mutex.
#pragma once

namespace vmr {

// Formats like printf and appends to the log `path` (relative paths lie in the
// current directory). Does nothing unless `logEnable`; a file that cannot be
// opened loses the line.
void AppendNamedLog(bool logEnable, const char* path, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Closes every open named log and empties the registry. The manager's destructor
// calls it; its constructor calls it too, so a new manager starts with no stream.
void CloseAllNamedLogs();

}  // namespace vmr
