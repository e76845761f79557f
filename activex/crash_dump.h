// CrashDumpHandler: the process-wide unhandled-exception filter that the DLL installs
// while it is loaded. It writes a minidump of the crashing process next to the
// process's executable ("_Addr<16 hex digits of the exception address>.dmp") and lets
// the process end without the system's crash dialog.
//
// Contract: one per process, created at DLL load, removed at DLL unload (the previous
// filter comes back, so no filter points into unloaded code). HandleException runs on
// the crashing thread and uses fixed buffers only.
#pragma once
#include <windows.h>

#include <cstddef>

namespace activex {

// Dump file name for an exception address: "_Addr%016llX.dmp". Portable.
void DumpFileName(const void* address, char* out, size_t size);

class CrashDumpHandler {
 public:
  CrashDumpHandler() = default;
  CrashDumpHandler(const CrashDumpHandler&) = delete;
  CrashDumpHandler& operator=(const CrashDumpHandler&) = delete;

  // Installs the filter, replacing (not chaining) the process's previous one.
  void Install();
  // Puts the previous filter back if ours is still the installed one.
  void Uninstall();

  // EXCEPTION_EXECUTE_HANDLER when the dump was written, else EXCEPTION_CONTINUE_SEARCH.
  LONG HandleException(EXCEPTION_POINTERS* exception);

  const char* dumpPath() const { return dumpPath_; }

 private:
  static LONG WINAPI Filter(EXCEPTION_POINTERS* exception);

  bool enabled_ = true;
  int dumpType_ = 0;  // MiniDumpNormal
  char dumpPath_[MAX_PATH] = {};
  bool installed_ = false;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
};

CrashDumpHandler& CrashHandler();

}  // namespace activex
