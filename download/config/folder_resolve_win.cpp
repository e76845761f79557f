#include <windows.h>

#include <string>

#include "common/win_handle.h"
#include "download/config/folder_identity.h"

namespace vmr {
namespace {

constexpr DWORD kPathRoom = 32768;  // the longest path Windows names

// The final path of an existing file or folder, without its "\\?\" prefix; empty when
// it cannot be opened.
std::string FinalPath(const std::string& path) {
  // No access asked: a folder in use by anyone can still be named.
  common::ScopedHandle handle(CreateFileA(path.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::string();
  std::string final(kPathRoom, '\0');
  DWORD length = GetFinalPathNameByHandleA(handle.Get(), &final[0], kPathRoom, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= kPathRoom) return std::string();
  final.resize(length);
  if (final.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + final.substr(8);
  if (final.compare(0, 4, "\\\\?\\") == 0) return final.substr(4);
  return final;
}

std::string FullPath(const std::string& path) {
  std::string full(kPathRoom, '\0');
  DWORD length = GetFullPathNameA(path.c_str(), kPathRoom, &full[0], nullptr);
  if (length == 0 || length >= kPathRoom) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::string ResolveFolderPath(const std::string& path) {
  if (path.empty()) return path;
  const std::string full = FullPath(path);
  std::string existing = full;
  while (existing.size() > 3 && (existing.back() == '\\' || existing.back() == '/')) existing.pop_back();
  std::string rest;
  // Walk up to the deepest part that exists: a data folder may not be made yet.
  while (!existing.empty()) {
    std::string final = FinalPath(existing);
    if (!final.empty()) return rest.empty() ? final : final + "\\" + rest;
    size_t cut = existing.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= existing.size()) break;  // a root that cannot be opened
    std::string name = existing.substr(cut + 1);
    rest = rest.empty() ? name : name + "\\" + rest;
    existing.resize(cut == 2 && existing[1] == ':' ? cut + 1 : cut);  // keeps a drive's separator
  }
  return full;
}

}  // namespace vmr
