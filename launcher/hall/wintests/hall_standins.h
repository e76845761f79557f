// The game hall's stand-ins as the hall tests use them (testbed/hall): the
// process-message library, its call log and its event window, and the hall program.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hall_test {

constexpr DWORD kWaitMs = 20000;

// testbed\hall\<name> of this build.
std::string StandIn(const char* name);
inline std::string LibraryStandIn() { return StandIn("QQGameProcMsgHelper.dll"); }
inline std::string ProgramStandIn() { return StandIn("QQGame.exe"); }

// Lines of a stand-in's log file (without line ends); none when it does not exist.
std::vector<std::string> ReadLines(const std::string& path);
bool HasLine(const std::vector<std::string>& lines, const std::string& line);
// Lines that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix);

// The library's event window in `processId`.
HWND WaitLibraryWindow(DWORD processId);

// Hands the library an event for the launcher's handler: message id, data bytes and
// the length the block declares (kActualLength: the number of bytes). True when the
// handler was called and has returned.
constexpr int32_t kActualLength = INT32_MIN;
bool SendHallEvent(HWND library, int32_t id, const std::string& data = std::string(),
                   int32_t declaredLength = kActualLength);

}  // namespace hall_test
