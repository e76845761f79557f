/*
 * Builds the texts that the launch and the hand-offs pass on, and reads the navigator list,
 * working only on strings given by the caller. Null text arguments of the builders count as empty.
 * Printf does the formatting, and Cut then bounds the results that have a size limit; the game and
 * self-update arguments stay unbounded.
 */
#include "launcher/launch/launch_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/install_layout.h"

namespace launcher {
namespace {

// `size` counts the NUL and must be at least 1, since 0 would wrap: 512 leaves 511 characters.
std::string Cut(std::string text, size_t size) {
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up `args`, so the writing pass needs its own copy, taken beforehand.
  va_copy(again, args);
  int needed = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (needed > 0) {
    // vsnprintf also writes a NUL; the extra character gives it room and is dropped afterwards.
    out.resize(static_cast<size_t>(needed) + 1);
    vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<size_t>(needed));
  }
  va_end(again);
  return out;
}

std::string BlanksToBars(std::string text) {
  for (char& c : text)
    if (c == ' ') c = '|';
  return text;
}

}  // namespace

std::string GameFolderFor(const char* platform, const char* gameName,
                          const char* currentDir, const char* appDataDir) {
  common::DataFolderInputs inputs;
  inputs.platform = platform ? platform : "";
  if (inputs.platform.empty()) return std::string();
  inputs.game = gameName ? gameName : "";
  inputs.currentDir = currentDir ? currentDir : "";
  inputs.appDataDir = appDataDir ? appDataDir : "";
  return Cut(common::DataFolderFor(inputs), kGameFolderSize);
}

std::string GameArguments(const char* gameCommand, int window, int mode,
                          const char* platform) {
  if (!gameCommand || !*gameCommand) return std::string();
  return Printf("%s %d %d %s", gameCommand, window, mode, platform ? platform : "");
}

std::string HallHandOffText(int mainWindow, const char* parameterText) {
  return Cut(Printf("pulldockhandle=%d;%s", mainWindow, parameterText ? parameterText : ""),
             kHandOffTextSize);
}

std::string SelfUpdateArguments(unsigned long processId, const char* currentDir,
                                bool standalone, const char* commandLine) {
  const char* dir = currentDir ? currentDir : "";
  // Blanks separate the arguments, so each path is converted before joining: "C:\My Games" gives
  // "C:\My|Games\Pulldock.exe". The command line comes last and keeps its blanks.
  std::string fresh = BlanksToBars(common::FreshLauncherPath(dir));
  std::string replaced = BlanksToBars(Printf("%s\\Pulldock.exe", dir));
  return Printf("%lu %s %s %d %s", processId, fresh.c_str(), replaced.c_str(),
                standalone ? 1 : 0, commandLine ? commandLine : "");
}

std::vector<std::string> ParseNavigatorList(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() > kNavigatorLineMax) line.resize(kNavigatorLineMax);
    if (!line.empty()) names.push_back(line);
    // Without a final line break this puts `start` past the end, which stops the loop.
    start = end + 1;
  }
  return names;
}

bool SameProcessName(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // True only when both names ended together; "Orvane.exe" against "Orvane.ex" leaves 'e' against
  // NUL.
  return *a == *b;
}

}  // namespace launcher
