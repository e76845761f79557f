// The plugin's own log, "plugin.log" in the plugin folder: refused script calls and
// settings problems. One line per call, at most kMaxLine bytes; the file starts
// over when it has grown past kMaxFileSize. Opened and closed per line.
// Any thread; blocks on file I/O only.
#pragma once
#ifndef _WIN32
#error "plugin_log.h is Windows-only"
#endif

#include <cstddef>

namespace plugin_core {

constexpr size_t kPluginLogMaxLine = 512;
constexpr unsigned long kPluginLogMaxFileSize = 256 * 1024;

// Appends "YYYY-MM-DD hh:mm:ss <text>" and CRLF to "<folder>\plugin.log".
// An empty folder writes nothing.
void WritePluginLog(const char* folder, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace plugin_core
