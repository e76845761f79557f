#include "common/log/pivotal_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/log/current_dir.h"
#include "common/fixed_text.h"

namespace common {

namespace {

constexpr size_t kPathSize = 260;
char g_szPivotalPath[kPathSize];  // fixed at the first line of the process
std::once_flag g_pivotalOnce;
std::mutex g_pivotalMutex;        // one line at a time through the open file
FILE* g_pivotalFile = nullptr;    // kept open for the process; guarded by g_pivotalMutex

// The first line of the process fixes the file in the current directory and
// truncates it; later changes of the current directory do not move it.
void OpenPivotalLogOnce() {
  char directory[kPathSize];
  ReadCurrentDirectory(directory, sizeof directory);
  common::FormatText(g_szPivotalPath, sizeof g_szPivotalPath, "%s%cpivotal.log", directory,
                 kPathSeparator);
  if (FILE* file = fopen(g_szPivotalPath, "w")) fclose(file);
}

}  // namespace

void WritePivotalLog(char* text, size_t bufferSize) {
  if (!text || bufferSize == 0) return;
  size_t length = strnlen(text, bufferSize);
  if (length >= bufferSize - 1) {
    length = bufferSize - 1;  // cut, and no line feed added
  } else if (length == 0 || text[length - 1] != '\n') {
    text[length++] = '\n';
    text[length] = '\0';
  }

  std::call_once(g_pivotalOnce, OpenPivotalLogOnce);
  std::lock_guard<std::mutex> lock(g_pivotalMutex);
  // Append mode: every line goes to the end, whoever else writes the file. A file that
  // could not be opened is tried again at the next line.
  if (!g_pivotalFile) g_pivotalFile = fopen(g_szPivotalPath, "a");
  if (!g_pivotalFile) return;  // the line is lost; logging never stops the update
  fwrite(text, 1, length, g_pivotalFile);
  fflush(g_pivotalFile);  // a killed process loses no line it has logged
}

void ClosePivotalLog() {
  std::lock_guard<std::mutex> lock(g_pivotalMutex);
  if (g_pivotalFile) fclose(g_pivotalFile);
  g_pivotalFile = nullptr;
}

void PivotalLogf(size_t bufferSize, const char* format, ...) {
  if (bufferSize == 0 || !format) return;
  std::vector<char> buffer(bufferSize, '\0');
  va_list args;
  va_start(args, format);
  vsnprintf(buffer.data(), bufferSize, format, args);
  va_end(args);
  WritePivotalLog(buffer.data(), bufferSize);
}

}  // namespace common
