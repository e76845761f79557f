/*
 * Turns Unix paths into drive Z: form and asks Windows for environment values and the program's
 * own path, giving "" when a call fails.
 */
#include "testbed/testkit/windows_path.h"

#include <windows.h>

#include <vector>

namespace testbed {

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string result = "Z:" + path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::string EnvironmentPath(const char* name) {
  DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return std::string();
  std::vector<char> value(size);
  DWORD length = GetEnvironmentVariableA(name, value.data(), size);
  // The first call's size counts the ending zero and this length does not, so length >= size means
  // the value grew between the calls.
  if (length == 0 || length >= size) return std::string();
  return WindowsPath(std::string(value.data(), length));
}

std::string ProgramPath() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A cut-off path returns the full buffer size, which gives "".
  return std::string(path, length < sizeof path ? length : 0);
}

std::string ProgramFolder() {
  const std::string program = ProgramPath();
  size_t slash = program.find_last_of('\\');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace testbed
