// pivotal.log: the always-on log of start-up and of the update flow.
// Any thread. The file is opened by the first line and kept open in append mode; each
// line is written whole under a lock and flushed to the system at once.
#pragma once
#include <cstddef>

namespace common {

// Buffer sizes of pivotal lines; a line of size - 1 characters or more is cut.
constexpr size_t kPivotalShortLine = 128;   // step and error lines: fixed text and numbers
constexpr size_t kPivotalLongLine = 256;    // lines that carry a path, URL or section name
constexpr size_t kPivotalManagerLine = 64;  // the download manager's creation and destruction

// Appends `text` (in a caller buffer of `bufferSize` bytes) to pivotal.log.
// Text of bufferSize - 1 characters or more is cut to that and gets no line feed;
// otherwise a missing trailing line feed is added to the caller's buffer.
// The first call of the process creates or truncates the file in the current directory.
void WritePivotalLog(char* text, size_t bufferSize);

// Closes the kept file (the next line opens it again, in the same place). For a test
// that removes the folder: Windows keeps an open file's folder from being removed.
void ClosePivotalLog();

// Formats into a buffer of `bufferSize` bytes (one of the sizes above), then calls
// WritePivotalLog with that size.
void PivotalLogf(size_t bufferSize, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace common
