/*
 * Takes the current folder out of the process's library search and builds the full path of a file
 * beside the running executable, for libraries loaded without a search.
 */
#include "launcher/hall/library_search.h"

#include <windows.h>

namespace launcher {

void RemoveCurrentFolderFromLibrarySearch() {
  // Looked up, not imported: older systems without the call must still start.
  using SetDefaultDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto setDefaultDirectories = kernel ? reinterpret_cast<SetDefaultDirectoriesFunction>(
                                            reinterpret_cast<void*>(GetProcAddress(
                                                kernel, "SetDefaultDllDirectories")))
                                      : nullptr;
  if (setDefaultDirectories) setDefaultDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  SetDllDirectoryW(L"");
}

std::wstring ProgramFolderFile(const wchar_t* fileName) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A length equal to the buffer size means the path was cut, so the buffer doubles (260, 520,
    // 1040) until it fits.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  // slash + 1 keeps the separator, so the file name can be appended directly.
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + fileName;
}

}  // namespace launcher
