// Storing downloaded bytes on disk. Every file is written to a temporary file in
// its folder and renamed over the target, so an interrupted run never leaves a
// half-written file under a resource's name. Blocking; any thread; no shared state.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace vmr {

// Creates the folders along `path` (a last component with a '.' is a file name).
bool MakeDirs(const char* path);

enum class StoreResult {
  kOk,
  kCreateFailed,  // the file cannot be created or replaced; *systemError tells why
  kWriteFailed,   // the bytes could not all be written; the target is unchanged
};

// Replaces the file at `path` with `size` bytes of `data`.
StoreResult StoreFileReplacing(const char* path, const void* data, uint32_t size,
                               DWORD* systemError);

// Pivotal lines of a file that could not be created or replaced.
void LogCreateFailure(DWORD systemError, const char* path);

// Unpacks a packed body and stores every contained file below the data
// directory. False with a short text in `errorText` when the store fails.
bool StorePackedFile(const char* body, uint32_t size, char* errorText, size_t errorTextSize);

}  // namespace vmr
