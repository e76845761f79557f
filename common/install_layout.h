// Where an installation keeps what the launcher, the engine, the plugins and the
// publisher agree on: the data folder of a game, the names a resource host serves,
// the server.ini section of a game, the version file, the launcher a self-update
// brings, the main window's class. One rule each, shared by every program.
// Portable string work; no system calls; any thread. Paths use backslashes.
#pragma once
#include <string>

namespace common {

// The version file, as served below the resource base and as kept in the data
// folder's download folder.
constexpr char kServedVersionFile[] = "DownloadCfg\\version.cfg";

// Class of the launcher's main window; other processes find a running launcher by it.
constexpr char kMainWindowClass[] = "VexmarVD";

// The launcher a download brings for a self-update, in the launcher folder `folder`
// ("." for the current folder): "<folder>\DownloadTemp\Pulldock.exe".
std::string FreshLauncherPath(const std::string& folder);

// What a resource host serves for `relativePath` at `version`: "<path>.<game>.<v>.txf".
std::string ServedName(const std::string& relativePath, const std::string& game, int version);

// Section of server.ini for a game: "<platform>_<game>", or "Default" when either is
// empty.
std::string GameSectionName(const std::string& platform, const std::string& game);

// `folder` without its last component, never shorter than 3 characters (a drive root
// "C:\" is its own parent); a trailing backslash is a component of its own.
std::string ParentFolderOf(const std::string& folder);

// True when the last component of `folder` ends with `platform` and holds no earlier
// occurrence of it (the first occurrence with no backslash after it reaches the end).
bool EndsInPlatform(const std::string& folder, const std::string& platform);

// The folder of a game's data beside a launcher folder: for platform "qqgame"
// "<appData>\tamix\<game>\<platform>", else "<parent of currentDir>\<game>\<platform>".
std::string DataFolderBeside(const std::string& currentDir, const std::string& platform,
                             const std::string& game, const std::string& appDataDir);

struct DataFolderInputs {
  std::string currentDir;  // without trailing backslash, except a drive root "C:\"
  std::string platform;    // start parameter "pid"
  std::string game;        // start parameter "game"
  bool oldEnvironment = false;
  std::string appDataDir;  // the user's roaming application-data folder (qqgame only)
};

// Where catalogs and resources live: the current folder when it already ends in the
// platform (EndsInPlatform) or in the old environment, else DataFolderBeside.
std::string DataFolderFor(const DataFolderInputs& inputs);

}  // namespace common
