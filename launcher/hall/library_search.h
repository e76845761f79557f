// Where the launcher loads libraries from. The current folder is whatever folder the
// launcher was started in (a download folder, a browser's folder): a library planted
// there must never be loaded. Libraries of the installation are loaded by full path
// from the program folder instead.
// Windows only; main thread, at start-up.
#pragma once
#include <string>

namespace launcher {

// Takes the current folder (and PATH) out of the search order of every later load
// by name: the system's safe default folders where the system offers them, and an
// empty DLL directory, which removes the current folder on every system that has
// the call. Call it first thing in the process.
void RemoveCurrentFolderFromLibrarySearch();

// The full path of `fileName` in the folder of the running program.
std::wstring ProgramFolderFile(const wchar_t* fileName);

}  // namespace launcher
