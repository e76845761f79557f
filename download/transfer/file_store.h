// Storing downloaded bytes on disk. Every file is written to a temporary file of ours
// in its folder and renamed over the target once whole, so an interrupted run never
// leaves a half-written file under a resource's name. Temporary files are named
// kTemporaryPrefix + 8 hex digits + kTemporarySuffix (temporary_name.h: a name no
// published file can take); the first write into a folder (per process) sweeps the
// ones a killed run left there. A live one is open without sharing, so a sweep cannot
// remove it. Leftovers of the earlier name ("~zw" + 8 hex + ".part") are not swept:
// the publisher accepted that name, so such a file may be one the update delivered.
// Commit flushes a file's bytes to the disk before it renames it into place: whoever
// records the file after Commit has returned (a catalog, the trust record) never
// writes that record before the bytes it vouches for.
// Blocking; any thread; the set of swept folders, the flush totals and the test seam
// are the only shared state.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/win_handle.h"
#include "download/transfer/temporary_name.h"

namespace vmr {

// Creates the folders along `path` (a last component with a '.' is a file name).
bool MakeDirs(const char* path);

// Deletes our temporary files in `folder` that no one holds open. Returns how many.
// A part kept for a resume (with its record beside it) stays.
int SweepTemporaryFiles(const std::string& folder);

// The temporary file of `folder` whose name carries `id`.
std::string TemporaryPathWithId(const std::string& folder, uint32_t id);

// The record beside a temporary file kept for a resume (download/transfer/kept_part.h).
std::string KeptRecordPath(const std::string& temporaryPath);

enum class StoreResult {
  kOk,
  kCreateFailed,  // the file cannot be created or replaced; *systemError tells why
  kWriteFailed,   // the bytes could not all be written (or flushed); the target is unchanged
};

// The disk has no room for the bytes.
bool IsDiskFullError(DWORD systemError);

// The system calls that put a file's bytes in place. A test replaces them to watch
// their order or to fail one (a full disk at a chosen byte). Process-wide.
struct FileStoreCalls {
  BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::WriteFile;
  BOOL(WINAPI* flushFile)(HANDLE) = ::FlushFileBuffers;
  // Moves the open file to `target`, as RenameOpenFile does.
  bool (*renameOpenFile)(HANDLE file, const std::string& target) = nullptr;  // null: RenameOpenFile
};
// Installs `calls` for every later store; returns the ones before. Tests only.
FileStoreCalls SetFileStoreCalls(const FileStoreCalls& calls);

// What flushing files before their rename has cost this process so far.
struct FlushTotals {
  uint64_t files = 0;
  uint64_t microseconds = 0;
};
FlushTotals FileFlushTotals();

// One file being written beside its target. Open, Write..., then Commit (renames it
// over the target) or let it go (deletes it).
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { Abandon(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Checks that `target` may be replaced and opens the temporary file. The target itself
  // is never opened here: where no temporary name fits beside it (MAX_PATH) the file is
  // refused with its own pivotal line (kCreateFailed, ERROR_FILENAME_EXCED_RANGE).
  StoreResult Open(const std::string& target, DWORD* systemError);
  // False: the bytes were not all written; WriteError() tells why.
  bool Write(const void* data, size_t size);
  // Flushes the bytes to the disk, then renames the file over the target. kWriteFailed
  // (the flush or the close failed) sets *systemError too.
  StoreResult Commit(DWORD* systemError);
  void Abandon();
  const std::string& Target() const { return m_target; }
  DWORD WriteError() const { return m_writeError; }  // of the last failed Write

  // Opens the temporary file `temporary` (a name of ours) for `target`, as Open does,
  // but under that name: with `keepBytes` what it holds stays and the file is read
  // from its start (*keptBytes: its size), else it is emptied. For a body kept
  // across attempts and runs (download/transfer/kept_part.h).
  StoreResult OpenKept(const std::string& target, const std::string& temporary, bool keepBytes,
                       uint64_t* keptBytes, DWORD* systemError);
  // Reads on from where the file stands; false on a read error or a short read.
  bool Read(void* data, size_t size);
  // Closes the file and leaves it where it is, for a later resume.
  void Keep();
  HANDLE Handle() const { return m_file.Get(); }

 private:
  common::ScopedHandle m_file;
  std::string m_target;
  std::string m_temporary;  // our file while one is open
  DWORD m_writeError = 0;
};

// Moves the open file `file` (opened with DELETE access) to the path `target` (code
// page of the system), replacing a file there. False: nothing moved.
bool RenameOpenFile(HANDLE file, const std::string& target);

// Replaces the file at `path` with `size` bytes of `data`.
StoreResult StoreFileReplacing(const char* path, const void* data, size_t size,
                               DWORD* systemError);

// Pivotal lines of a file that could not be created or replaced.
void LogCreateFailure(DWORD systemError, const char* path);

}  // namespace vmr
