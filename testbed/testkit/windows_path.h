// Paths as a Windows test under Wine sees them. Windows only.
#pragma once
#include <string>

namespace testbed {

// A Unix path (as CTest and the build pass them) in Wine's form: "/a/b" -> "Z:\a\b".
// Anything that does not start with '/' is returned as it is.
std::string WindowsPath(const std::string& path);

// The Unix path in the environment variable `name` in Wine's form; "" when unset.
std::string EnvironmentPath(const char* name);

// The running program's file, and its folder (without a trailing '\').
std::string ProgramPath();
std::string ProgramFolder();

}  // namespace testbed
