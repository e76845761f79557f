// Windows backend of catalog_file_io.h.
#include "download/catalog/catalog_file_io.h"

#include <windows.h>

#include "common/replace_file.h"
#include "common/win_handle.h"

namespace vmr {
namespace {

using Handle = common::ScopedHandle;

}  // namespace

// The path goes to the C runtime unchanged, as catalog paths already use backslashes.
FILE* OpenCatalogFile(const std::string& path, const char* mode) {
  return fopen(path.c_str(), mode);
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
  return common::ReplaceFileContent(path, text.data(), text.size()) == common::ReplaceResult::kReplaced;
}

FileProbe ProbeFileForReading(const std::string& path) {
  SetLastError(0);
  // The same sharing an fopen for reading asks for: only a holder that shares
  // nothing makes the open fail with a sharing violation.
  Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Valid()) return FileProbe::kOpened;
  // The error code is read only after a failed open, before another system call can replace it.
  if (GetLastError() == ERROR_SHARING_VIOLATION) return FileProbe::kSharingViolation;
  return FileProbe::kNotOpened;
}

bool ListPlainFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + "\\*";
  common::ScopedFindHandle search(FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found,
                                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!search) return false;
  do {
    // The folder bit also drops the "." and ".." entries that the pattern matches.
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if ((found.dwFileAttributes & skipped) == 0) names.emplace_back(found.cFileName);
  } while (FindNextFileA(search.Get(), &found));
  // The loop ends on any failure of FindNextFileA, and only ERROR_NO_MORE_FILES means that the
  // listing is complete. After another error the result is false while `names` keeps the part read
  // so far. The code is read before the destructor of `search` runs FindClose, which could
  // overwrite it.
  return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace vmr
