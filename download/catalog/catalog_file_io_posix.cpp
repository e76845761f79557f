// POSIX backend of catalog_file_io.h: used by the native unit tests and tools.
#include "download/catalog/catalog_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vmr {
namespace {

std::string HostPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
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
  std::string target = HostPath(path);
  std::string temporary = target + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool written = WriteAll(fd, text) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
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
