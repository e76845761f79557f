// File system access of the publisher: the only place with system calls.
// Relative paths are backslash-separated, as in the catalogs. Blocking; no shared state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "download/manifest/sha256.h"

namespace publish {

// Every regular file below `root`, as backslash-joined relative paths in byte order.
// Symbolic links to folders are not followed. False with `error` when a folder cannot
// be read or a name holds a character that cannot be told from a separator.
bool ListFiles(const std::string& root, std::vector<std::string>& relativePaths,
               std::string& error);

// Names of the regular files directly in `folder` (any character, '\\' included), in
// byte order; empty when the folder cannot be read.
std::vector<std::string> ListFolderNames(const std::string& folder);

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Creates the parent folders, writes a temporary file beside `path` and renames it over
// `path`, so readers never see a half-written file.
bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t size);

// Copies `source` to `path` in pieces as WriteFileBytes writes (a temporary beside it,
// renamed over it), with the size and SHA-256 of what was copied: for files too large
// to hold in memory. False when a byte cannot be read or written.
bool CopyFileHashing(const std::string& source, const std::string& path, uint64_t& size,
                     vmr::Sha256Digest& digest);

// Size and SHA-256 of a file read in pieces; false when it cannot be read whole.
bool HashFile(const std::string& path, uint64_t& size, vmr::Sha256Digest& digest);

// Renames `from` over `to`, replacing it.
bool RenameOver(const std::string& from, const std::string& to);

// Creates the folders above `path`; what cannot be made is left to the file creation
// that follows (roots and drives refuse creation).
void MakeParents(const std::string& path);

bool IsDirectory(const std::string& path);

// Removes a file; false when it is not there or cannot be removed.
bool RemoveFile(const std::string& path);

// Runs a program (searched on PATH when `arguments[0]` has no folder) with these
// arguments, each passed as one argument and never through a shell; its output goes
// to this process's. Returns its exit status, or -1 when it cannot be started or does
// not end normally.
int RunProgram(const std::vector<std::string>& arguments);

// Size of a regular file; false when it cannot be read.
bool FileSize(const std::string& path, uint64_t& size);

// `root` joined with a backslash-separated relative path, with the separators of this
// system.
std::string JoinNative(const std::string& root, const std::string& relativePath);

// True when this system allows a backslash inside a file name.
bool SystemAllowsBackslashNames();

}  // namespace publish
