// File access of the catalog code: the only place with system calls.
// Paths use backslashes as in the catalogs; on hosts whose separator is '/', the
// POSIX backend maps them. Any thread; no shared state.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace vmr {

// fopen with the catalog path convention. Caller closes.
FILE* OpenCatalogFile(const std::string& path, const char* mode);

// Writes `text` to a temporary file beside `path` (same folder, name + ".tmp"), flushes
// it to disk, then renames it over `path` in one step. False when any step fails; the
// old file is then untouched and the temporary file removed.
bool ReplaceFileAtomically(const std::string& path, const std::string& text);

enum class FileProbe {
  kOpened,            // exists and could be opened for reading
  kSharingViolation,  // exists, but another process holds it without sharing
  kNotOpened,         // missing, or any other error
};

// Opens `path` for reading and closes it again at once.
FileProbe ProbeFileForReading(const std::string& path);

// Names, as stored, of the plain files directly in `folder` (no folders, no links or
// other reparse points). False when the folder cannot be listed.
bool ListPlainFiles(const std::string& folder, std::vector<std::string>& names);

}  // namespace vmr
