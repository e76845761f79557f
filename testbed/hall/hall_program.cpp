// Stand-in for the game hall's program (built as QQGame.exe): records how it was
// started and ends with code 0.
//
//   QQGame.exe [ARGUMENTS...]
//
// Appends to the file named by ZW_HALL_PROGRAM_LOG (nothing without it):
//   args <the command line after the program name>
//   cwd <the current directory>
#include <windows.h>

#include <cstdio>

namespace {

// The command line without the program name and the blanks after it.
const char* ArgumentsOf(const char* commandLine) {
  const char* at = commandLine;
  if (*at == '"') {
    ++at;
    while (*at && *at != '"') ++at;
    if (*at) ++at;
  } else {
    while (*at && *at != ' ' && *at != '\t') ++at;
  }
  while (*at == ' ' || *at == '\t') ++at;
  return at;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("ZW_HALL_PROGRAM_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) return 0;
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  if (FILE* log = fopen(path, "ab")) {
    fprintf(log, "args %s\ncwd %s\n", ArgumentsOf(GetCommandLineA()), folder);
    fclose(log);
  }
  return 0;
}
