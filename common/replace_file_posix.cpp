// POSIX backend of replace_file.h: used by the native unit tests and tools.
#include "common/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace common {

ReplaceResult ReplaceFileContent(const std::string& path, const void* data, size_t size,
                                 const ReplaceOptions& options) {
  const std::string temporary = path + options.temporarySuffix;
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // O_CREAT makes a missing file, so ENOENT here points to the folder.
  if (fd < 0) return errno == ENOENT ? ReplaceResult::kNoFolder : ReplaceResult::kFailed;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  // write may take only part of the bytes; the loop continues from there. An early end leaves done
  // below size, which counts as failure.
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == size && (!options.flush || fsync(fd) == 0);
  // close stands first so that it runs even when writing failed.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return ReplaceResult::kReplaced;
  unlink(temporary.c_str());
  return ReplaceResult::kFailed;
}

}  // namespace common
