/*
 * Implements the folder calls on the ANSI Win32 functions, which take the path bytes unchanged.
 * Failures are not reported in detail: creation and existence come back as a bool, and removal
 * carries on past what it cannot delete.
 */
#include "testbed/testkit/folder_ops.h"

#include <windows.h>

#include <vector>

#include "common/win_handle.h"

namespace testbed {
namespace folder_ops {

char Separator() { return '\\'; }

std::string TemporaryBase() {
  char base[MAX_PATH + 1] = {};
  DWORD length = GetTempPathA(sizeof base, base);
  // A length beyond the buffer is the size needed, not a written path, so the current folder
  // stands in.
  std::string result = length > 0 && length < sizeof base ? std::string(base, length) : ".\\";
  if (result.back() != '\\') result += '\\';
  return result;
}

bool CreateFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

void CreateParentFolders(const std::string& filePath) {
  // Each prefix that ends before a separator, skipping the drive ("C:") itself.
  for (size_t at = filePath.find_first_of("\\/"); at != std::string::npos;
       at = filePath.find_first_of("\\/", at + 1)) {
    // For "C:\a\b.txt" the prefixes are "C:" (skipped) and "C:\a"; the file name has no separator
    // after it and is not created.
    const std::string folder = filePath.substr(0, at);
    if (folder.empty() || folder.back() == ':') continue;
    CreateDirectoryA(folder.c_str(), nullptr);
  }
}

void RemoveTree(const std::string& path) {
  std::vector<std::string> files, folders;
  {
    // The search ends with this block, because an open search handle would keep the folder from
    // being removed.
    WIN32_FIND_DATAA entry;
    common::ScopedFindHandle search(FindFirstFileA((path + "\\*").c_str(), &entry));
    if (search) {
      do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        (folder ? folders : files).push_back(path + "\\" + name);
      } while (FindNextFileA(search.Get(), &entry));
    }
  }
  for (const std::string& folder : folders) RemoveTree(folder);
  for (const std::string& file : files) {
    // DeleteFileA refuses read-only files.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(file.c_str());
  }
  RemoveDirectoryA(path.c_str());
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace folder_ops
}  // namespace testbed
