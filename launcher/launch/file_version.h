// File versions of programs: the four numbers of a version block's fixed part
// ("1.0.0.1"), as the self-update compares a new launcher with the running one.
// Blocking (reads the file); any thread.
#pragma once
#include <cstdint>
#include <string>

namespace launcher {

struct FileVersion {
  uint64_t value = 0;  // major, minor, build, revision: 16 bits each, major highest

  bool operator<(const FileVersion& other) const { return value < other.value; }
  bool operator==(const FileVersion& other) const { return value == other.value; }
  std::string Text() const;  // "2.5.0.1"
};

// The file version of the program at `path` (ANSI); false when it has no version block.
bool ReadFileVersion(const char* path, FileVersion* version);

// The file version of the running program's own file.
bool ReadOwnFileVersion(FileVersion* version);

}  // namespace launcher
