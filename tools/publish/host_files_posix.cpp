/*
 * Carries out the publisher's file and process work with POSIX calls. Listings collect names
 * through opendir and readdir and sort them by byte value, so the result does not depend on the
 * order the file system gives. Failures come back as false, an empty list or -1, and nothing is
 * kept between calls. Paths use '/' here; JoinNative brings a catalog path into that form.
 */
#include "tools/publish/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>


namespace publish {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Depth first: each subfolder is listed by a further call with its own relative path as `prefix`,
// and all levels append to the same `out`.
bool ListInto(const std::string& folder, const std::string& prefix,
              std::vector<std::string>& out, std::string& error) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) {
    error = "cannot read folder " + folder + ": " + strerror(errno);
    return false;
  }
  while (dirent* item = readdir(dir.get())) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    std::string full = folder + "/" + name;
    // A file named 'a\b' would give the same relative path as file b in folder a, so the whole
    // listing fails.
    if (name.find('\\') != std::string::npos) {
      error = "file name with a backslash: " + full;
      return false;
    }
    struct stat info;
    if (lstat(full.c_str(), &info) != 0) {
      error = "cannot inspect " + full;
      return false;
    }
    if (S_ISLNK(info.st_mode) && stat(full.c_str(), &info) != 0) continue;  // dangling
    std::string relative = prefix.empty() ? name : prefix + "\\" + name;
    if (S_ISDIR(info.st_mode)) {
      // For a link, `info` now describes its target, so the entry itself is looked at again. A
      // linked folder could lead back to one above it.
      struct stat linkInfo;
      if (lstat(full.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) continue;
      if (!ListInto(full, relative, out, error)) return false;
    } else if (S_ISREG(info.st_mode)) {
      out.push_back(relative);
    }
  }
  return true;
}

}  // namespace

// Errors are left to the file creation that follows.
void MakeParents(const std::string& path) {
  // '/a/b/c' makes '/a', then '/a/b'. Starting at 1 skips the leading slash, which would give an
  // empty name.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

bool ListFiles(const std::string& root, std::vector<std::string>& relativePaths,
               std::string& error) {
  relativePaths.clear();
  if (!ListInto(root, "", relativePaths, error)) return false;
  std::sort(relativePaths.begin(), relativePaths.end());
  return true;
}

std::vector<std::string> ListFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return names;
  while (dirent* item = readdir(dir.get())) {
    struct stat info;
    if (stat((folder + "/" + item->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      names.push_back(item->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  uint8_t chunk[1 << 16];
  size_t count;
  // fread gives 0 at the end and on an error alike; ferror tells them apart.
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + count);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenameOver(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

int RunProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Output buffered so far goes out before the child prints, and the child gets no copy of it.
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers copied from the parent.
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so wait again.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool FileSize(const std::string& path, uint64_t& size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = uint64_t(info.st_size);
  return true;
}

std::string JoinNative(const std::string& root, const std::string& relativePath) {
  std::string path = root + "/" + relativePath;
  // Starts after `root`, whose own backslashes may be part of a folder name.
  std::replace(path.begin() + long(root.size()), path.end(), '\\', '/');
  return path;
}

bool SystemAllowsBackslashNames() { return true; }

}  // namespace publish
