// What host_files.h does the same way on every system.
#include "tools/publish/host_files.h"

#include "common/replace_file.h"

namespace publish {

bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
  // Unflushed: the version file, written last, makes a publication current.
  common::ReplaceOptions options;
  options.flush = false;
  common::ReplaceResult result = common::ReplaceFileContent(path, data, size, options);
  if (result == common::ReplaceResult::kNoFolder) {
    MakeParents(path);  // folders are made once, by the first file in them
    result = common::ReplaceFileContent(path, data, size, options);
  }
  return result == common::ReplaceResult::kReplaced;
}

}  // namespace publish
