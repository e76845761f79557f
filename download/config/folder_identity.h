// Whether two spellings of a folder name the same folder, and whether one folder lies
// inside another. Windows resolves a name ignoring letter case, trailing separators,
// trailing dots and blanks, "." and ".." parts, "/" for "\", short (8.3) names and
// other drive paths to the same place; every such spelling must compare equal, so that
// a rule meant for the program folder holds however the folder is written.
// Any thread; no locks. The name rules are portable; ResolveFolderPath asks the file
// system on Windows and returns its argument elsewhere.
#pragma once
#include <string>

namespace vmr {

// `path` in a normal form for comparison: "\" separators (a leading "\\" of a share
// kept), repeated separators, "." and trailing separators dropped, ".." applied (never
// above the root), trailing dots and blanks of each name dropped, ASCII letters in lower
// case (code page 936 double-byte characters kept whole). Relative paths stay relative.
std::string FolderNameKey(const std::string& path);

// The folder as the file system names it: for the longest part of `path` that exists,
// its final path (short names and drive aliases resolved, letter case as stored), with
// the rest of `path` behind it; the full path of `path` when nothing of it can be
// opened. Elsewhere `path` itself.
std::string ResolveFolderPath(const std::string& path);

// Both name one folder. Empty paths name none.
bool SameFolder(const std::string& first, const std::string& second);

// `inner` lies strictly below `outer` (at any depth). Empty paths name none.
bool FolderHolds(const std::string& outer, const std::string& inner);

}  // namespace vmr
