// The few file-system calls the kit's portable part needs, written per system:
// folder_ops_win.cpp (ANSI Win32 calls, so code page 936 names keep their bytes),
// folder_ops_posix.cpp (std::filesystem). Internal to the kit.
#pragma once
#include <string>

namespace testbed {
namespace folder_ops {

char Separator();
// The system's temporary folder, ending with a separator.
std::string TemporaryBase();
// Creates one folder; false when it already exists or cannot be made.
bool CreateFolder(const std::string& path);
// Creates the missing folders above `filePath`.
void CreateParentFolders(const std::string& filePath);
// Removes the folder and everything in it, read-only files too, as far as it can.
void RemoveTree(const std::string& path);
bool Exists(const std::string& path);

}  // namespace folder_ops
}  // namespace testbed
