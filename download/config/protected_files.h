// Which files below the data folder a resource entry must never write: the
// installation's own programs, libraries and settings when the data folder is the
// program folder (the old environment, or a program folder named after the platform),
// and, while resources are being fetched, the engine's own state in every layout.
// Portable; pure functions of their arguments; any thread.
#pragma once
#include <string>

namespace vmr {

// Where the data folder lies.
enum class DataFolderKind {
  kOwnFolder,      // a folder of its own, apart from the installation
  kProgramFolder,  // the program folder itself: Pulldock.exe, its DLLs and INI files
};

// The step of the update that writes the entry.
enum class UpdatePhase {
  kCatalogs,   // the version file and the catalogs are fetched: they may be written
  kResources,  // resource files: the engine's state is off limits
};

// What a refused entry would have overwritten.
enum class ProtectedKind {
  kNone = 0,            // the entry may be written
  kProgramOrLibrary,    // Pulldock.exe or any *.dll directly in the program folder
  kInstallationSettings,  // settings.ini or server.ini of the installation
  kEngineState,         // version.cfg, config.ini, anything in DownloadCfg, or a file
                        // under the engine's temporary name (temporary_name.h) anywhere
};

// `relativePath` is an entry as the catalogs name it (backslash or slash separated,
// below the data folder; leading ".\" parts, trailing dots and blanks of a name and
// a ":stream" suffix are read as Windows reads them). Letter case is ignored.
// A name in the 8.3 short form (with "~" and a digit) in a place where a protected
// file lies is refused too, since Windows may resolve it to that file.
ProtectedKind ProtectedFileKind(const std::string& relativePath, DataFolderKind folder,
                                UpdatePhase phase);

inline bool IsProtectedFile(const std::string& relativePath, DataFolderKind folder,
                            UpdatePhase phase) {
  return ProtectedFileKind(relativePath, folder, phase) != ProtectedKind::kNone;
}

const char* ProtectedKindText(ProtectedKind kind);

// The kind of `dataDir` for a process whose program folder is `programDir` (the
// current directory of the launcher): the program folder whenever both name the same
// folder, however either is spelled (see SameFolder). Asks the file system on Windows.
DataFolderKind DataFolderKindOf(const std::string& dataDir, const std::string& programDir);

}  // namespace vmr
