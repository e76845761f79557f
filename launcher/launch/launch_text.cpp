#include "launcher/launch/launch_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/fixed_text.h"

namespace launcher {
namespace {

std::string Cut(std::string text, size_t size) {
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

// True when the last path component of `dir` ends with `name` and holds no earlier
// occurrence of it: the first occurrence with no backslash after it reaches the end.
bool EndsWithPlatform(const std::string& dir, const std::string& name) {
  for (size_t at = dir.find(name); at != std::string::npos; at = dir.find(name, at + 1)) {
    if (dir.find('\\', at) != std::string::npos) continue;
    return at + name.size() == dir.size();
  }
  return false;
}

// Cuts up to and including the last backslash, keeping at least 3 characters.
std::string ParentOf(const std::string& dir) {
  size_t length = dir.size();
  while (length > 3 && dir[length - 1] != '\\') --length;
  if (length > 3) --length;  // the backslash itself
  return dir.substr(0, length);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int needed = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (needed > 0) {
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
  std::string name = platform ? platform : "";
  std::string game = gameName ? gameName : "";
  std::string dir = currentDir ? currentDir : "";
  if (name.empty()) return std::string();
  if (EndsWithPlatform(dir, name)) return Cut(dir, kGameFolderSize);
  if (name == "qqgame")
    return Cut(Printf("%s\\%s\\%s\\%s", appDataDir ? appDataDir : "", "tamix",
                      game.c_str(), name.c_str()),
               kGameFolderSize);
  return Cut(Printf("%s\\%s\\%s", ParentOf(dir).c_str(), game.c_str(), name.c_str()),
             kGameFolderSize);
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
  std::string fresh = BlanksToBars(Printf("%s\\DownloadTemp\\Pulldock.exe", dir));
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
  return *a == *b;
}

}  // namespace launcher
