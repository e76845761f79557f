// Replacing a file's whole content in one step: the bytes go to a temporary file beside
// the target (same folder, the target's name plus a suffix), which is renamed over the
// target once written. A reader sees the old content or the new one, never a part.
// Any thread; no shared state. Windows and POSIX builds: paths as the system takes them.
#pragma once
#include <cstddef>
#include <string>

namespace common {

struct ReplaceOptions {
  const char* temporarySuffix = ".tmp";
  // Flush the temporary file to disk before the rename, so that after a power loss the
  // target holds the old content or the whole new one. Off for bulk output that is
  // made current by a later file.
  bool flush = true;
};

enum class ReplaceResult {
  kReplaced,
  kNoFolder,  // the target's folder does not exist; nothing was made
  kFailed,    // any other failure; the target is untouched, the temporary file removed
};

ReplaceResult ReplaceFileContent(const std::string& path, const void* data, size_t size,
                                 const ReplaceOptions& options = ReplaceOptions());

}  // namespace common
