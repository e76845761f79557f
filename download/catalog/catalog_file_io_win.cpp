// Windows backend of catalog_file_io.h.
#include "download/catalog/catalog_file_io.h"

#include <windows.h>

#include "common/win_handle.h"

namespace vmr {
namespace {

using Handle = common::ScopedHandle;

}  // namespace

FILE* OpenCatalogFile(const std::string& path, const char* mode) {
  return fopen(path.c_str(), mode);
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  Handle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  DWORD written = 0;
  bool ok = text.size() <= MAXDWORD &&
            WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) &&
            written == text.size() && FlushFileBuffers(file.Get());
  ok = file.Close() && ok;
  if (ok && MoveFileExA(temporary.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileA(temporary.c_str());
  return false;
}

FileProbe ProbeFileForReading(const std::string& path) {
  SetLastError(0);
  // The same sharing an fopen for reading asks for: only a holder that shares
  // nothing makes the open fail with a sharing violation.
  Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Valid()) return FileProbe::kOpened;
  if (GetLastError() == ERROR_SHARING_VIOLATION) return FileProbe::kSharingViolation;
  return FileProbe::kNotOpened;
}

}  // namespace vmr
