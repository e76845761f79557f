#include "download/transfer/file_store.h"

#include <cstring>

#include "common/fixed_text.h"
#include "common/win_handle.h"
#include "download/transfer/http_reply.h"
#include "download/catalog/pack_file.h"
#include "common/log/pivotal_log.h"
#include "download/config/engine_paths.h"

namespace vmr {
namespace {

using common::ScopedHandle;

constexpr size_t kPathSize = 260;

bool CreateFolderIfMissing(const char* prefix, void*) {
  const DWORD attributes = GetFileAttributesA(prefix);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryA(prefix, nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Folder part of `path` ("." when it has none).
void FolderOf(const char* path, char* out, size_t size) {
  const char* back = strrchr(path, '\\');
  const char* slash = strrchr(path, '/');
  const char* cut = (back > slash) ? back : slash;
  if (cut == nullptr) {
    common::CopyText(out, size, ".");
    return;
  }
  const size_t length = static_cast<size_t>(cut - path);
  common::FormatText(out, size, "%.*s", static_cast<int>(length == 0 ? 1 : length), path);
}

// Writes all bytes into an open file with one call.
bool WriteAll(HANDLE file, const void* data, uint32_t size) {
  DWORD written = 0;
  return ::WriteFile(file, data, size, &written, nullptr) != FALSE && written == size;
}

// The plain way, used only when no temporary name fits beside the target.
StoreResult StoreInPlace(const char* path, const void* data, uint32_t size, DWORD* systemError) {
  ScopedHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    *systemError = GetLastError();
    return StoreResult::kCreateFailed;
  }
  const bool written = WriteAll(file.Get(), data, size);
  if (!file.Close() || !written) {
    DeleteFileA(path);
    return StoreResult::kWriteFailed;
  }
  return StoreResult::kOk;
}

}  // namespace

void LogCreateFailure(DWORD systemError, const char* path) {
  common::PivotalLogf(common::kPivotalLongLine,
                      "=>[error]: game resource file write failed, the errorid = [%d].\n",
                      static_cast<int>(systemError));
  common::PivotalLogf(common::kPivotalLongLine, "File: %s\n", path);
}

bool MakeDirs(const char* path) {
  return ForEachFolderPrefix(path, CreateFolderIfMissing, nullptr);
}

StoreResult StoreFileReplacing(const char* path, const void* data, uint32_t size,
                               DWORD* systemError) {
  *systemError = 0;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    *systemError = ERROR_ACCESS_DENIED;  // what creating over it would answer
    return StoreResult::kCreateFailed;
  }
  char folder[kPathSize];
  char temporary[MAX_PATH];
  FolderOf(path, folder, sizeof folder);
  if (GetTempFileNameA(folder, "dlt", 0, temporary) == 0) {
    if (GetLastError() == ERROR_FILENAME_EXCED_RANGE || strlen(folder) > MAX_PATH - 14) {
      return StoreInPlace(path, data, size, systemError);
    }
    *systemError = GetLastError();
    return StoreResult::kCreateFailed;
  }
  ScopedHandle file(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    *systemError = GetLastError();
    DeleteFileA(temporary);
    return StoreResult::kCreateFailed;
  }
  const bool written = WriteAll(file.Get(), data, size);
  if (!file.Close() || !written) {
    DeleteFileA(temporary);
    return StoreResult::kWriteFailed;
  }
  if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE) {
    *systemError = GetLastError();
    DeleteFileA(temporary);
    return StoreResult::kCreateFailed;
  }
  return StoreResult::kOk;
}

bool StorePackedFile(const char* body, uint32_t size, char* errorText, size_t errorTextSize) {
  PackContents pack;
  const PackResult decoded =
      DecodePackedFile(reinterpret_cast<const uint8_t*>(body), size, pack);
  if (decoded == kPackOutOfMemory || decoded == kPackTooLarge) {
    common::FormatText(errorText, errorTextSize, "malloc size %d space failed!",
                   static_cast<int>(pack.unpackedSize));
    return false;
  }
  if (decoded != kPackOk) {
    common::CopyText(errorText, errorTextSize, "Uncompress failed!");
    return false;
  }
  char dataDir[kPathSize];
  GetDataDir(sizeof dataDir, dataDir);
  for (const PackEntry& entry : pack.entries) {
    char path[kPathSize + 1];
    const int length = snprintf(path, sizeof path, "%s\\%s", dataDir, entry.relativePath.c_str());
    DWORD systemError = 0;
    if (!entry.safePath || length < 0 || static_cast<size_t>(length) >= kPathSize) {
      // A name leading out of the data directory, or one that does not fit a path.
      systemError = entry.safePath ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME;
    } else {
      if (!MakeDirs(path)) continue;  // skipped; its bytes are passed over
      const StoreResult stored = StoreFileReplacing(path, entry.data,
                                                    static_cast<uint32_t>(entry.size), &systemError);
      if (stored == StoreResult::kOk) continue;
      if (stored == StoreResult::kWriteFailed) {
        common::CopyText(errorText, errorTextSize, "call ::WriteFile failed!");
        return false;
      }
    }
    LogCreateFailure(systemError, path);
    common::FormatText(errorText, errorTextSize, "CreateFile file %s failed!", path);
    return false;
  }
  return true;
}

}  // namespace vmr
