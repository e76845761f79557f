// The rules of the engine's configuration that need no system call: the data
// directory, the lander directory and the name of the game's server.ini section.
// Pure functions of their inputs; any thread. Paths use backslashes (Windows paths).
#pragma once
#include <string>

namespace vmr {

struct DataDirInputs {
  std::string currentDir;  // without trailing backslash, except a drive root "C:\"
  std::string platform;    // start parameter "pid"
  std::string game;        // start parameter "game"
  bool oldEnvironment = false;
  std::string appDataDir;  // the user's roaming application-data folder (qqgame only)
};

// Where catalogs and resources live:
// - the current directory when its last component ends with the platform code
//   (and holds no earlier occurrence of it), or in the old environment;
// - else <parent of current>\<game>\<platform>, or for platform "qqgame"
//   <appdata>\tamix\<game>\<platform>.
std::string DataDirFor(const DataDirInputs& inputs);

// The parent used by DataDirFor: the current directory without its last component,
// never shorter than 3 characters (so a drive root is its own parent).
std::string ParentDirectory(const std::string& directory);

enum class LanderDirSource {
  kNotWritten,      // no platform code: the caller's buffer is left as it is
  kCurrentDir,      // the launcher runs in its own folder
  kConfigLanderDir  // GameSetting/LanderDir of <data dir>\config.ini (empty if missing)
};

// Where the lander directory (launcher and server.ini) comes from: the recorded
// LanderDir when the current directory contains the game code in the new environment.
LanderDirSource ChooseLanderDir(const std::string& currentDir, const std::string& platform,
                                const std::string& game, bool oldEnvironment);

// Section of server.ini for this game: "<platform>_<game>", or "Default" when either
// is empty.
std::string GameSectionName(const std::string& platform, const std::string& game);

}  // namespace vmr
