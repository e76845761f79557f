// POSIX backend of catalog_file_io.h: used by the native unit tests and tools.
#include "download/catalog/catalog_file_io.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/replace_file.h"

namespace vmr {
namespace {

std::string HostPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

FILE* OpenCatalogFile(const std::string& path, const char* mode) {
  // Unlike Windows, POSIX opens a folder for reading; a catalog is never a folder.
  std::string hostPath = HostPath(path);
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  return fopen(hostPath.c_str(), mode);
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
  return common::ReplaceFileContent(HostPath(path), text.data(), text.size()) ==
         common::ReplaceResult::kReplaced;
}

FileProbe ProbeFileForReading(const std::string& path) {
  FILE* file = OpenCatalogFile(path, "rb");
  if (!file) return FileProbe::kNotOpened;
  fclose(file);
  return FileProbe::kOpened;
}

bool ListPlainFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  const std::string hostFolder = HostPath(folder);
  DIR* listing = opendir(hostFolder.c_str());
  if (!listing) return false;
  while (const dirent* entry = readdir(listing)) {
    struct stat info;
    const std::string path = hostFolder + "/" + entry->d_name;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return true;
}

}  // namespace vmr
