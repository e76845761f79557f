// Whole files as byte strings, for tests. Portable. Paths are the system's own
// (on Windows: ANSI code page, as the programs under test use them).
#pragma once
#include <string>

namespace testbed {

// The whole content; "" when the file is missing or unreadable.
std::string ReadWholeFile(const std::string& path);

// Creates or replaces the file with exactly `bytes`, creating missing parent folders.
// False when it could not be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// True for an existing file or folder.
bool PathExists(const std::string& path);

}  // namespace testbed
