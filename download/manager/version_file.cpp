#include "download/manager/version_file.h"

#include <windows.h>

#include "common/fixed_text.h"

namespace vmr {

bool MakeVersionLocal(const char* serverVersionFile, const char* clientVersionFile) {
  char temporary[MAX_PATH + 8];
  common::FormatText(temporary, sizeof(temporary), "%s.new", clientVersionFile);
  if (!CopyFileA(serverVersionFile, temporary, FALSE)) return false;
  // CopyFile does not flush; the rename below must not overtake the data.
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    FlushFileBuffers(file);
    CloseHandle(file);
  }
  if (MoveFileExA(temporary, clientVersionFile, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileA(temporary);
  return false;
}

}  // namespace vmr
