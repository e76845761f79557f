#include "download/manager/version_file.h"

#include <windows.h>

#include "common/fixed_text.h"
#include "common/win_handle.h"

namespace vmr {
namespace {

// CopyFile does not flush; a rename must not overtake the data.
void FlushToDisk(const char* path) {
  common::ScopedHandle file(
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Valid()) FlushFileBuffers(file.Get());
}

}  // namespace

bool MakeVersionLocal(const char* serverVersionFile, const char* clientVersionFile) {
  char temporary[MAX_PATH + 8];
  common::FormatText(temporary, sizeof(temporary), "%s.new", clientVersionFile);
  if (!CopyFileA(serverVersionFile, temporary, FALSE)) return false;
  FlushToDisk(temporary);
  if (MoveFileExA(temporary, clientVersionFile, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileA(temporary);
  return false;
}

}  // namespace vmr
