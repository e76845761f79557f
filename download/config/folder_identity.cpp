#include "download/config/folder_identity.h"

#include <vector>

#include "download/manifest/manifest.h"

namespace vmr {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:", "\\server\share" or a single "\": what ".." never climbs above.
struct SplitPath {
  std::string root;
  std::vector<std::string> names;
};

SplitPath Split(const std::string& path) {
  SplitPath split;
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    split.root = path.substr(0, 2);
    at = 2;
    if (at < path.size() && IsSeparator(path[at])) split.root += '\\';
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    split.root = "\\\\";
  } else if (!path.empty() && IsSeparator(path[0])) {
    split.root = "\\";
  }
  while (at <= path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string name = path.substr(at, end - at);
    at = end + 1;
    if (name == "..") {
      if (!split.names.empty() && split.names.back() != "..") {
        split.names.pop_back();
      } else if (split.root.empty()) {
        split.names.push_back(name);  // a relative path may start above itself
      }
      continue;
    }
    // Windows drops trailing dots and blanks of a name ("." and "..." name nothing).
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (!name.empty()) split.names.push_back(name);
  }
  return split;
}

}  // namespace

std::string FolderNameKey(const std::string& path) {
  SplitPath split = Split(path);
  std::string key = split.root;
  for (size_t i = 0; i < split.names.size(); ++i) {
    if (i > 0) key += '\\';
    key += split.names[i];
  }
  return FoldPathCase(key);
}

bool SameFolder(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  return FolderNameKey(ResolveFolderPath(first)) == FolderNameKey(ResolveFolderPath(second));
}

bool FolderHolds(const std::string& outer, const std::string& inner) {
  if (outer.empty() || inner.empty()) return false;
  std::string outerKey = FolderNameKey(ResolveFolderPath(outer));
  std::string innerKey = FolderNameKey(ResolveFolderPath(inner));
  if (outerKey.empty() || innerKey.size() <= outerKey.size()) return false;
  if (innerKey.compare(0, outerKey.size(), outerKey) != 0) return false;
  // A root key ends in its separator ("c:\"); any other must be followed by one.
  return outerKey.back() == '\\' || innerKey[outerKey.size()] == '\\';
}

}  // namespace vmr
