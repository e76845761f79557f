// Child processes for Windows tests: start one from a command line, wait for it with a
// time-out, read its exit code and (on request) its output; find and end processes by
// image name. Windows only. Each handle is held by a common/win_handle.h owner.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/win_handle.h"

namespace testbed {

// The exit code of a process that did not start, or still ran when the wait ended.
constexpr DWORD kNoExitCode = 0xFFFFFFFF;

// What to do with this thread's messages while a wait lasts (see message_wait.h):
// dispatch them, or leave them queued for the test to inspect.
enum class WhileWaiting { kDispatchMessages, kLeaveMessages };

struct ProcessOptions {
  std::string workingFolder;   // empty: this process's current folder
  int showCommand = -1;        // an SW_* value given through STARTF_USESHOWWINDOW; -1: none
  bool captureOutput = false;  // standard output and error through a pipe (see Output())
};

// A process this test started. Move-only; a process that still runs when its owner
// goes is ended (exit code 99).
class Process {
 public:
  Process() = default;
  // Takes over a process handle started some other way (ShellExecuteEx, say).
  explicit Process(common::ScopedHandle process);
  // Starts `commandLine` (program first, quoted when it holds blanks). Started() tells
  // whether that worked.
  static Process Start(const std::string& commandLine, const ProcessOptions& options = {});
  ~Process();
  Process(Process&& other) noexcept = default;
  Process& operator=(Process&& other) noexcept;

  bool Started() const { return m_process.Valid(); }
  DWORD Id() const { return m_id; }
  HANDLE Handle() const { return m_process.Get(); }
  bool Running() const;

  // Waits up to `timeoutMs` for the end; true when it ended. Captured output is read
  // meanwhile, so a child that fills the pipe never blocks.
  bool Wait(DWORD timeoutMs, WhileWaiting messages = WhileWaiting::kDispatchMessages);
  // The exit code, or kNoExitCode while it runs or when it never started.
  DWORD ExitCode() const;
  // Wait, then the exit code; -1 when it still runs.
  long WaitExit(DWORD timeoutMs, WhileWaiting messages = WhileWaiting::kDispatchMessages);
  // Ends it with `exitCode` when it still runs and waits up to 5 s for the end.
  void Kill(UINT exitCode = 99);

  // What it wrote to its standard output and error so far (captureOutput only).
  const std::string& Output();

 private:
  void DrainOutput();

  common::ScopedHandle m_process;
  DWORD m_id = 0;
  common::ScopedHandle m_outputPipe;  // our read end
  std::string m_output;
};

struct RunResult {
  DWORD exitCode = kNoExitCode;  // kNoExitCode: not started, or ended by us at the time-out
  std::string output;            // with captureOutput
};

// Starts `commandLine` and waits for its end. A process still running after `timeoutMs`
// is ended (exit code 99) and reports kNoExitCode.
RunResult RunProcess(const std::string& commandLine, DWORD timeoutMs,
                     const ProcessOptions& options = {},
                     WhileWaiting messages = WhileWaiting::kDispatchMessages);

// Ids of the running processes whose image name is `imageName` (in any letter case);
// with `childrenOnly`, only those this process started.
std::vector<DWORD> FindProcesses(const char* imageName, bool childrenOnly = false);

// Waits up to `timeoutMs` for the process `id` to end; true when it ended or was gone.
bool WaitProcessEnd(DWORD id, DWORD timeoutMs);

// Ends the process `id` with `exitCode` and waits up to `waitMs` for its end.
void EndProcess(DWORD id, UINT exitCode, DWORD waitMs);

}  // namespace testbed
