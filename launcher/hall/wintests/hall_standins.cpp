#include "launcher/hall/wintests/hall_standins.h"

#include "launcher/wintests/launcher_harness.h"
#include "testbed/testkit/file_text.h"
#include "testbed/testkit/message_wait.h"

namespace hall_test {

std::string StandIn(const char* name) {
  return harness::BinaryDir() + "\\testbed\\hall\\" + name;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = testbed::ReadWholeFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines) {
    if (each == line) return true;
  }
  return false;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

HWND WaitLibraryWindow(DWORD processId) {
  return testbed::WaitProcessWindow(processId, "ZwHallLibrary", kWaitMs);
}

bool SendHallEvent(HWND library, int32_t id, const std::string& data, int32_t declaredLength) {
  if (declaredLength == kActualLength) declaredLength = static_cast<int32_t>(data.size());
  std::string payload(reinterpret_cast<const char*>(&declaredLength), sizeof declaredLength);
  payload += data;
  COPYDATASTRUCT copy = {};
  copy.dwData = static_cast<ULONG_PTR>(id);
  copy.cbData = static_cast<DWORD>(payload.size());
  copy.lpData = &payload[0];
  DWORD_PTR answer = 0;
  // Our own windows may be the handler's target: their sent messages are handled
  // while this call waits.
  LRESULT sent = SendMessageTimeoutA(library, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                     SMTO_NORMAL, kWaitMs, &answer);
  return sent != 0 && answer == 1;
}

}  // namespace hall_test
