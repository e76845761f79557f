// Windows backend of replace_file.h.
#include "common/replace_file.h"

#include <windows.h>

#include <algorithm>

#include "common/win_handle.h"

namespace common {

ReplaceResult ReplaceFileContent(const std::string& path, const void* data, size_t size,
                                 const ReplaceOptions& options) {
  const std::string temporary = path + options.temporarySuffix;
  // No sharing: others cannot open the temporary file while it is being written. A leftover of the
  // same name is overwritten.
  ScopedHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    return GetLastError() == ERROR_PATH_NOT_FOUND ? ReplaceResult::kNoFolder : ReplaceResult::kFailed;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // WriteFile takes a 32-bit count, so large content goes out in pieces of at most 1 GiB.
    DWORD chunk = DWORD(std::min<size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
  bool ok = done == size && (!options.flush || FlushFileBuffers(file.Get()));
  // Close stands first so that it runs after a failed write too, and it must precede the move,
  // which the unshared handle would block.
  ok = file.Close() && ok;
  if (ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ReplaceResult::kReplaced;
  DeleteFileA(temporary.c_str());
  return ReplaceResult::kFailed;
}

}  // namespace common
