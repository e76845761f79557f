// Ends a running program with TerminateProcess at a chosen moment, for kill-and-resume
// runs. Started before the program, it waits for it and then for the trigger:
//
//   terminate_process.exe IMAGE_NAME DELAY_MS [TRIGGER_PATH] [WAIT_MS]
//
// IMAGE_NAME is a bare name as the process snapshot shows it (Pulldock.exe). The clock
// starts when a process of that name is first seen (within WAIT_MS, default 120000).
// Without TRIGGER_PATH the process is ended DELAY_MS later; with it, as soon as that
// file is written anew (created, or its write time changed since the start), or
// DELAY_MS after the start when that never happens. Every process of the
// name is ended (exit code 1). One line on stdout:
//
//   killed <ms after start> delay|trigger     exit code 0
//   gone <ms after start>                     exit code 1: it ended on its own first
//   never-started                             exit code 2
//   usage: ...                                exit code 3
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/win_handle.h"

namespace {

using common::ScopedHandle;

std::vector<DWORD> ProcessesNamed(const char* name) {
  std::vector<DWORD> ids;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) return ids;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry))
    if (_stricmp(entry.szExeFile, name) == 0) ids.push_back(entry.th32ProcessID);
  return ids;
}

// Whether `path` exists, and its last write time.
struct FileStamp {
  bool exists = false;
  FILETIME written = {};
};

FileStamp StampOf(const char* path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    stamp.exists = true;
    stamp.written = data.ftLastWriteTime;
  }
  return stamp;
}

bool WrittenAnew(const char* path, const FileStamp& before) {
  FileStamp now = StampOf(path);
  return now.exists && (!before.exists || CompareFileTime(&now.written, &before.written) != 0);
}

bool AnyAlive(const std::vector<ScopedHandle>& processes) {
  for (const ScopedHandle& process : processes)
    if (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) return true;
  return false;
}

int Run(const char* name, DWORD delayMs, const char* trigger, DWORD waitMs) {
  std::vector<ScopedHandle> processes;
  DWORD waitStart = GetTickCount();
  while (processes.empty()) {
    for (DWORD id : ProcessesNamed(name)) {
      ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
      if (process.Valid()) processes.push_back(std::move(process));
    }
    if (processes.empty()) {
      if (GetTickCount() - waitStart >= waitMs) {
        printf("never-started\n");
        return 2;
      }
      Sleep(2);
    }
  }
  DWORD start = GetTickCount();
  const FileStamp before = trigger ? StampOf(trigger) : FileStamp();  // one left by an earlier run
  const char* reason = "delay";
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (!AnyAlive(processes)) {
      printf("gone %lu\n", static_cast<unsigned long>(elapsed));
      return 1;
    }
    if (trigger && WrittenAnew(trigger, before)) {
      reason = "trigger";
      break;
    }
    if (elapsed >= delayMs) break;
    if (!trigger) Sleep(1);  // a trigger is polled without pause: a catalog save is short
  }
  for (const ScopedHandle& process : processes) TerminateProcess(process.Get(), 1);
  printf("killed %lu %s\n", static_cast<unsigned long>(GetTickCount() - start), reason);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    printf("usage: terminate_process.exe IMAGE_NAME DELAY_MS [TRIGGER_PATH] [WAIT_MS]\n");
    return 3;
  }
  const char* trigger = argc >= 4 && argv[3][0] ? argv[3] : nullptr;
  DWORD waitMs = argc == 5 ? strtoul(argv[4], nullptr, 10) : 120000;
  int code = Run(argv[1], strtoul(argv[2], nullptr, 10), trigger, waitMs);
  fflush(stdout);
  return code;
}
