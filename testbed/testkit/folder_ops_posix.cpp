/*
 * Implements the folder calls on std::filesystem through its error_code overloads, so a failed
 * call ends in a fallback, false or no effect instead of a filesystem_error.
 */
#include "testbed/testkit/folder_ops.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace testbed {
namespace folder_ops {

char Separator() { return '/'; }

std::string TemporaryBase() {
  std::error_code failed;
  std::string base = fs::temp_directory_path(failed).string();
  if (failed || base.empty()) base = "/tmp";
  if (base.back() != '/') base += '/';
  return base;
}

bool CreateFolder(const std::string& path) {
  std::error_code failed;
  // An existing folder gives false without setting an error.
  return fs::create_directory(path, failed);
}

void CreateParentFolders(const std::string& filePath) {
  const fs::path parent = fs::path(filePath).parent_path();
  std::error_code ignored;
  if (!parent.empty()) fs::create_directories(parent, ignored);
}

void RemoveTree(const std::string& path) {
  // Folders without write or search rights would keep their content.
  std::error_code failed, ignored;
  // Rights are added to an entry before the increment descends into it, so a locked subfolder can
  // be opened. An error ends only this pass; remove_all still runs.
  for (fs::recursive_directory_iterator entry(path, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

}  // namespace folder_ops
}  // namespace testbed
