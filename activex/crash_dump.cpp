/*
 * Turns an unhandled exception anywhere in the process into a minidump on disk. Install makes
 * Filter the process-wide exception filter; Filter passes the exception to the one handler that
 * CrashHandler returns, and HandleException finds the debug-help library, builds the path and
 * writes the file. A missing library, export or file ends the attempt with
 * EXCEPTION_CONTINUE_SEARCH, so the exception goes on unhandled. Install and Uninstall work as a
 * pair through installed_ and previous_, and a repeated call of either does nothing.
 */
#include "activex/crash_dump.h"

#include <dbghelp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/fixed_text.h"
#include "common/win_handle.h"

namespace activex {
namespace {

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

// The executable's full path; false when it cannot be read.
bool ExecutablePath(char* out, size_t size) {
  DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
  // A path that does not fit is cut and the returned length equals the buffer size, so `>=`
  // rejects it along with the plain failure, 0.
  if (length == 0 || length >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// The debug-help library: the copy beside the executable, else the system's.
HMODULE LoadDebugHelp() {
  char path[MAX_PATH];
  if (ExecutablePath(path, sizeof(path))) {
    char* slash = strrchr(path, '\\');
    if (slash) {
      // The count includes the backslash: in "C:\G\a.exe" the last one is at index 4, so 5
      // characters stay and the library name replaces "a.exe".
      size_t folderLength = static_cast<size_t>(slash - path) + 1;
      common::CopyText(path + folderLength, sizeof(path) - folderLength, "DBGHELP.DLL");
      if (HMODULE library = LoadLibraryA(path)) return library;
    }
  }
  return LoadLibraryA("DBGHELP.DLL");
}

// The folder the dump goes to, with its trailing backslash.
void DumpFolder(char* out, size_t size) {
  if (ExecutablePath(out, size)) {
    char* slash = strrchr(out, '\\');
    if (slash) {
      slash[1] = '\0';
      return;
    }
  }
  DWORD length = GetTempPathA(static_cast<DWORD>(size), out);
  // When the buffer is too small GetTempPathA returns the size it needs, so a large length is a
  // failure too.
  if (length == 0 || length >= size) common::CopyText(out, size, "c:\\temp\\");
}

}  // namespace

void DumpFileName(const void* address, char* out, size_t size) {
  // Zero padding keeps the name at 25 characters: 0x401000 gives "_Addr0000000000401000.dmp", and
  // a null address gives sixteen zeros.
  common::FormatText(out, size, "_Addr%016llX.dmp",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

CrashDumpHandler& CrashHandler() {
  static CrashDumpHandler handler;
  return handler;
}

void CrashDumpHandler::Install() {
  if (installed_) return;
  previous_ = SetUnhandledExceptionFilter(&CrashDumpHandler::Filter);
  installed_ = true;
}

void CrashDumpHandler::Uninstall() {
  if (!installed_) return;
  // The current filter can only be learned by replacing it, so the previous one goes in first and
  // a foreign filter is then put back.
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(previous_);
  if (current != &CrashDumpHandler::Filter) SetUnhandledExceptionFilter(current);  // someone replaced us
  installed_ = false;
}

LONG WINAPI CrashDumpHandler::Filter(EXCEPTION_POINTERS* exception) {
  return CrashHandler().HandleException(exception);
}

LONG CrashDumpHandler::HandleException(EXCEPTION_POINTERS* exception) {
  if (!enabled_) return EXCEPTION_CONTINUE_SEARCH;
  common::ScopedModule library(LoadDebugHelp());
  if (!library) return EXCEPTION_CONTINUE_SEARCH;
  auto writeDump = reinterpret_cast<MiniDumpWriteDumpFunction>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "MiniDumpWriteDump")));
  if (!writeDump) return EXCEPTION_CONTINUE_SEARCH;

  char folder[MAX_PATH];
  DumpFolder(folder, sizeof(folder));
  char fileName[40];
  const void* address =
      exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionAddress : nullptr;
  DumpFileName(address, fileName, sizeof(fileName));
  common::FormatText(dumpPath_, sizeof(dumpPath_), "%s%s", folder, fileName);

  // CREATE_ALWAYS lets a later crash at the same address overwrite the earlier dump, since both
  // get the same name.
  common::ScopedHandle file(CreateFileA(dumpPath_, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return EXCEPTION_CONTINUE_SEARCH;
  MINIDUMP_EXCEPTION_INFORMATION information = {};
  // The filter runs on the thread that raised the exception, so the current thread is the one the
  // dump must name.
  information.ThreadId = GetCurrentThreadId();
  information.ExceptionPointers = exception;
  // The exception pointers are addresses in this same process, not in another one being dumped.
  information.ClientPointers = FALSE;
  BOOL written = writeDump(GetCurrentProcess(), GetCurrentProcessId(), file.Get(),
                           static_cast<MINIDUMP_TYPE>(dumpType_), exception ? &information : nullptr,
                           nullptr, nullptr);
  return written ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace activex
