/*
 * Starts, watches and ends processes for tests. Start fills a Process with the process handle, the
 * id and, on request, the read end of a pipe that carries the child's stdout and stderr. Wait and
 * Output move what the pipe holds into m_output through DrainOutput, and destruction or move
 * assignment kills a process that still runs. RunProcess strings these steps together, while the
 * free functions at the end work on processes known only by name or id.
 */
#include "testbed/testkit/process.h"

#include <tlhelp32.h>

#include "testbed/testkit/message_wait.h"

namespace testbed {
namespace {

constexpr DWORD kKillWaitMs = 5000;
constexpr DWORD kPollMs = 10;

}  // namespace

// The id comes from m_process because the parameter has been moved from by then; this relies on
// m_process being declared before m_id.
Process::Process(common::ScopedHandle process)
    : m_process(std::move(process)), m_id(m_process ? GetProcessId(m_process.Get()) : 0) {}

Process Process::Start(const std::string& commandLine, const ProcessOptions& options) {
  Process started;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // A negative showCommand leaves the choice of window state to the child.
  if (options.showCommand >= 0) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(options.showCommand);
  }
  // The child's end of the pipe must be inheritable, ours not.
  common::ScopedHandle childEnd;
  if (options.captureOutput) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(started.m_outputPipe.Receive(), childEnd.Receive(), &inherit, 0)) {
      return started;
    }
    // CreatePipe made both ends inheritable. If the child inherited this read end too, the pipe
    // would not break when the test closes its own copy.
    SetHandleInformation(started.m_outputPipe.Get(), HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdOutput = childEnd.Get();
    startup.hStdError = childEnd.Get();
    // STARTF_USESTDHANDLES replaces all three handles, so stdin has to be passed on explicitly.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  std::string line = commandLine;  // CreateProcessA may write into it
  PROCESS_INFORMATION info = {};
  const char* folder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();
  // Handles are inherited only for capture; otherwise the child gets none of the test's
  // inheritable handles.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, options.captureOutput ? TRUE : FALSE, 0,
                      nullptr, folder, &startup, &info)) {
    // Without the pipe, later calls to Output find nothing to drain and return at once.
    started.m_outputPipe.Close();
    return started;
  }
  common::ScopedHandle thread(info.hThread);
  started.m_process.Reset(info.hProcess);
  started.m_id = info.dwProcessId;
  return started;
}

Process::~Process() { Kill(); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended first, since its handle is about to be replaced.
    Kill();
    m_process = std::move(other.m_process);
    m_id = other.m_id;
    m_outputPipe = std::move(other.m_outputPipe);
    m_output = std::move(other.m_output);
  }
  return *this;
}

bool Process::Running() const {
  return m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT;
}

bool Process::Wait(DWORD timeoutMs, WhileWaiting messages) {
  if (!m_process) return false;
  // Without output to read and messages to handle, a plain wait does.
  if (!m_outputPipe && messages == WhileWaiting::kLeaveMessages) {
    return WaitForSingleObject(m_process.Get(), timeoutMs) == WAIT_OBJECT_0;
  }
  // Draining on each check keeps the pipe from filling up; a child blocked on a full pipe would
  // never end.
  auto ended = [this] {
    DrainOutput();
    return !Running();
  };
  bool done = messages == WhileWaiting::kDispatchMessages ? PumpUntil(ended, timeoutMs)
                                                          : PollUntil(ended, timeoutMs, kPollMs);
  // Picks up what the child wrote between the last drain and its end.
  DrainOutput();
  return done;
}

DWORD Process::ExitCode() const {
  DWORD code = kNoExitCode;
  // For a running process GetExitCodeProcess succeeds with STILL_ACTIVE, which would pass for a
  // real code, so Running is asked first.
  if (!m_process || Running() || !GetExitCodeProcess(m_process.Get(), &code)) return kNoExitCode;
  return code;
}

long Process::WaitExit(DWORD timeoutMs, WhileWaiting messages) {
  if (!Wait(timeoutMs, messages)) return -1;
  return static_cast<long>(ExitCode());
}

void Process::Kill(UINT exitCode) {
  if (!Running()) return;
  TerminateProcess(m_process.Get(), exitCode);
  // TerminateProcess only starts the ending, so this waits for it, but for a bounded time.
  WaitForSingleObject(m_process.Get(), kKillWaitMs);
}

const std::string& Process::Output() {
  DrainOutput();
  return m_output;
}

// Reads only what is there: a process the child started may have inherited the
// pipe's write end and keep it open long after the child ended.
void Process::DrainOutput() {
  if (!m_outputPipe) return;
  char buffer[4096];
  DWORD available = 0, got = 0;
  // The peek fails once the pipe is empty and its last write end is closed, which ends the loop
  // just as an empty pipe does.
  while (PeekNamedPipe(m_outputPipe.Get(), nullptr, 0, nullptr, &available, nullptr) && available) {
    if (!ReadFile(m_outputPipe.Get(), buffer, sizeof buffer, &got, nullptr) || !got) break;
    m_output.append(buffer, got);
  }
}

RunResult RunProcess(const std::string& commandLine, DWORD timeoutMs, const ProcessOptions& options,
                     WhileWaiting messages) {
  RunResult result;
  Process process = Process::Start(commandLine, options);
  if (!process.Started()) return result;
  if (process.Wait(timeoutMs, messages)) {
    result.exitCode = process.ExitCode();
  } else {
    // After a time-out exitCode keeps its initial value, but the output written until then is
    // still returned.
    process.Kill();
  }
  result.output = process.Output();
  return result;
}

std::vector<DWORD> FindProcesses(const char* imageName, bool childrenOnly) {
  std::vector<DWORD> found;
  common::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more;
       more = Process32Next(snapshot.Get(), &entry)) {
    if (_stricmp(entry.szExeFile, imageName) != 0) continue;
    if (childrenOnly && entry.th32ParentProcessID != GetCurrentProcessId()) continue;
    found.push_back(entry.th32ProcessID);
  }
  return found;
}

bool WaitProcessEnd(DWORD id, DWORD timeoutMs) {
  common::ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  if (!process) return true;  // already gone
  return WaitForSingleObject(process.Get(), timeoutMs) == WAIT_OBJECT_0;
}

void EndProcess(DWORD id, UINT exitCode, DWORD waitMs) {
  common::ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
  if (!process) return;
  // SYNCHRONIZE was requested along with PROCESS_TERMINATE for the wait that follows.
  TerminateProcess(process.Get(), exitCode);
  WaitForSingleObject(process.Get(), waitMs);
}

}  // namespace testbed
